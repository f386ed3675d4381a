// Fetching an http, https or ftp URL into a partial file with the transfer
// library: bounded memory, timeouts, bounded redirects, proxies from the
// environment, bodies decoded when a server encodes them unasked, and broken
// connections tried again after a pause, by range request where it can.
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
/// and WINHOST_STALL_TIMEOUT (no bytes for that long; default 60 s).  The
/// retries and their reasons go to the caller's log (WriteCallerLog).
TransferOutcome FetchFromNetwork(const Location& location, PartialFile& file, BindSession& session);

}  // namespace winhost
