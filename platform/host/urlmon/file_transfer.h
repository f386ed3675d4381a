// Fetching a file: URL or a plain path: a copy into the partial file with the
// same data reports as a network transfer.
#pragma once

#include "urlmon/network_transfer.h"

namespace winhost {

/// A missing file gives INET_E_RESOURCE_NOT_FOUND, other read errors their
/// Win32-based HRESULT.
TransferOutcome FetchFromFile(const Location& location, PartialFile& file, BindSession& session);

}  // namespace winhost
