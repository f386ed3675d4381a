// Certificate contexts as the host's trust libraries hand them out.  Both
// libraries (wintrust and crypt32) carry this code, so a context made by one
// is duplicated and released by the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "trust/openssl_holders.h"
#include "win/wintrust.h"

namespace winhost::trust {

/// A reference-counted context.  The public part comes first, so the
/// address of a PCCERT_CONTEXT is the address of the whole.
struct HostCertificate {
  win::CERT_CONTEXT context;
  win::CERT_INFO info;
  std::uint32_t tag;  ///< with the context's store value, tells our contexts from stray pointers
  std::atomic<long> references;
  std::uint8_t* der;
  std::uint8_t* serial;
  std::uint8_t* issuer;
  std::uint8_t* subject;
  /// The other certificates that came with this one (the signature's own
  /// certificates), concatenated DER: where a chain finds intermediates.
  std::uint8_t* companions;
  std::size_t companions_size;
};

/// A new context (one reference) holding a copy of the certificate and of
/// the certificates that came with it.
win::PCCERT_CONTEXT NewCertificateContext(X509* certificate, const std::vector<X509*>& companions = {});
/// One more reference to the same context; null for something not ours.
win::PCCERT_CONTEXT DuplicateCertificateContext(win::PCCERT_CONTEXT context);
/// Drops one reference; false for something not ours.
bool ReleaseCertificateContext(win::PCCERT_CONTEXT context);
/// The certificate in a context, decoded anew; null when it does not decode.
X509Ptr CertificateOf(win::PCCERT_CONTEXT context);
/// The certificates that came with a context's certificate.
CertificateStackPtr CompanionsOf(win::PCCERT_CONTEXT context);

}  // namespace winhost::trust
