// Fetching an http, https or ftp URL into a partial file with the transfer
// library: bounded memory, timeouts, bounded redirects, proxies from the
// environment, and resumption of a broken connection by range request.
#pragma once

#include <cstdint>

#include "urlmon/bind_session.h"
#include "urlmon/location.h"
#include "urlmon/partial_file.h"

namespace winhost {

struct TransferOutcome {
  win::HRESULT result = 0;
  std::uint64_t total = 0;  ///< bytes of the whole file once complete
};

/// Reports FINDINGRESOURCE, then the data reports; leaves END and the commit
/// to the caller.  Timeouts come from WINHOST_CONNECT_TIMEOUT (default 30 s)
/// and WINHOST_STALL_TIMEOUT (no bytes for that long; default 60 s).
TransferOutcome FetchFromNetwork(const Location& location, PartialFile& file, BindSession& session);

}  // namespace winhost
