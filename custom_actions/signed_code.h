// CSignedCode: Authenticode verification of one file through the platform's
// trust libraries, loaded at run time.  Holds no OS code.
#pragma once

#include <string>

#include "common/handle.h"
#include "win/wintrust.h"

namespace custom_actions {

/// One object per verification.  After construction either both libraries
/// are held with all eleven entry points resolved, or neither is.
class CSignedCode {
 public:
  /// Loads "wintrust.dll" and "crypt32.dll" and resolves their entry points.
  CSignedCode();
  /// Releases both libraries.
  virtual ~CSignedCode() = default;
  CSignedCode(const CSignedCode&) = delete;
  CSignedCode& operator=(const CSignedCode&) = delete;

  /// True when both libraries are held.
  bool IsLoaded() const;

  /// Verifies the file's signature, `window` being the parent of any user
  /// interface the platform shows.  The outputs (each optional) receive
  /// certificates the caller releases with FreeCertificate, or null; the
  /// countersigner is found only when the signer is asked for too.  Returns
  /// 0 or another non-negative value for a verified file, a negative code
  /// otherwise (E_FAIL when the libraries are not loaded).
  win::HRESULT Verify(const char16_t* path, win::HWND window, win::PCCERT_CONTEXT* signer,
                      win::PCCERT_CONTEXT* countersigner);

  /// The certificate's friendly display name; `text` is emptied first in any
  /// case.  True when a name was obtained.
  bool GetDisplayName(win::PCCERT_CONTEXT certificate, std::u16string* text) const;

  /// Releases a certificate that Verify returned; null is ignored.
  void FreeCertificate(win::PCCERT_CONTEXT certificate) const;

 private:
  void Load();
  win::PCCERT_CONTEXT CertificateOf(win::HANDLE state, bool countersigner) const;

  common::ModuleHandle wintrust_;
  win::WinVerifyTrustFn WinVerifyTrust_ = nullptr;
  win::WTHelperProvDataFromStateDataFn WTHelperProvDataFromStateData_ = nullptr;
  win::WTHelperGetProvSignerFromChainFn WTHelperGetProvSignerFromChain_ = nullptr;
  win::WTHelperGetProvCertFromChainFn WTHelperGetProvCertFromChain_ = nullptr;

  common::ModuleHandle crypt32_;
  win::CertDuplicateCertificateContextFn CertDuplicateCertificateContext_ = nullptr;
  win::CertCompareCertificateFn CertCompareCertificate_ = nullptr;
  win::CertFreeCertificateContextFn CertFreeCertificateContext_ = nullptr;
  win::CertGetCertificateChainFn CertGetCertificateChain_ = nullptr;
  win::CertFreeCertificateChainFn CertFreeCertificateChain_ = nullptr;
  win::CertVerifyCertificateChainPolicyFn CertVerifyCertificateChainPolicy_ = nullptr;
  win::CertGetNameStringWFn CertGetNameStringW_ = nullptr;
};

}  // namespace custom_actions
