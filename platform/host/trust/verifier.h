// The trust decision on one file: its Authenticode signature, the file's
// digest, the signer, the timestamp and the chain to a trusted root.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "trust/openssl_holders.h"
#include "win/types.h"

namespace winhost::trust {

struct SignerFinding {
  X509Ptr certificate;
  std::vector<X509Ptr> chain;  ///< starts with the certificate itself
  std::time_t verified_at = 0;
  win::HRESULT status = 0;
};

struct Verdict {
  /// 0 when the file is signed, unchanged and trusted; else the first fault.
  win::HRESULT status = 0;
  /// The thread's last-error code to leave behind (the open error for a file
  /// that cannot be read; otherwise the status).
  win::DWORD last_error = 0;
  /// Found even when a later check failed, as the platform keeps them.
  std::optional<SignerFinding> signer;
  std::optional<SignerFinding> countersigner;
};

/// Verifies the file at a host path against the machine's trusted roots.
Verdict VerifyFile(const std::string& path);

}  // namespace winhost::trust
