// The chain from a signer's certificate to a trusted root, judged at one
// moment, for one usage, without revocation checks.
#pragma once

#include <ctime>
#include <vector>

#include "trust/openssl_holders.h"
#include "win/types.h"

namespace winhost::trust {

enum class RequiredUsage {
  kCodeSigning,   ///< a leaf without any extended usage qualifies
  kTimeStamping,  ///< the leaf must name the usage
  kAny,           ///< no usage is required
};

struct ChainVerdict {
  win::HRESULT status = 0;
  std::vector<X509Ptr> chain;  ///< from the certificate up, as far as it was built
};

/// Builds and judges the chain of `certificate`, taking intermediates from
/// `untrusted`.  When several faults apply, the one the platform puts first
/// is reported (a bad signature, then an untrusted root, then expiry ...).
ChainVerdict VerifyChain(X509_STORE* roots, X509* certificate, STACK_OF(X509) * untrusted, std::time_t at,
                         RequiredUsage usage);

}  // namespace winhost::trust
