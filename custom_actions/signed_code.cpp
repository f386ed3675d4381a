// CSignedCode.  Every entry point is resolved by name from a table, in the
// order the libraries are expected to offer them; the chain functions are
// never called, but a platform without them cannot verify at all.
#include "custom_actions/signed_code.h"

#include <vector>

#include "common/text.h"

#include "win/kernel.h"

namespace custom_actions {

namespace {

/// An entry point to resolve by name, and where its address goes.
struct EntryPoint {
  // The exported name that is passed to GetProcAddress.
  const char* name;
  void* slot;
  // Converts the plain address to the slot's own function type and stores it, since only Entry
  // knows that type.
  void (*store)(void* slot, win::FARPROC address);
};

// The lambda captures nothing, so it converts to the plain function pointer that store needs,
// while still writing through the typed Fn*.
template <typename Fn>
EntryPoint Entry(const char* name, Fn* slot) {
  return {name, slot, [](void* to, win::FARPROC address) { *static_cast<Fn*>(to) = reinterpret_cast<Fn>(address); }};
}

/// Resolves every entry in order; false at the first one missing.
bool ResolveAll(win::HMODULE library, const std::vector<EntryPoint>& entries) {
  for (const EntryPoint& entry : entries) {
    const win::FARPROC address = win::GetProcAddress(library, entry.name);
    // Slots resolved before a missing entry stay filled. Load then drops the whole library, so
    // IsLoaded makes them unreachable.
    if (!address) return false;
    entry.store(entry.slot, address);
  }
  return true;
}

}  // namespace

// Loading happens once, on construction. Every later call checks IsLoaded instead of trying again.
CSignedCode::CSignedCode() { Load(); }

void CSignedCode::Load() {
  // The host has no error boxes for a library that cannot be loaded, so
  // loading by bare name needs no error-mode switch here.
  wintrust_ = win::LoadLibraryW(u"wintrust.dll");
  crypt32_ = win::LoadLibraryW(u"crypt32.dll");
  if (wintrust_.IsValid() &&
      !ResolveAll(wintrust_, {Entry("WinVerifyTrust", &WinVerifyTrust_),
                              Entry("WTHelperProvDataFromStateData", &WTHelperProvDataFromStateData_),
                              Entry("WTHelperGetProvSignerFromChain", &WTHelperGetProvSignerFromChain_),
                              Entry("WTHelperGetProvCertFromChain", &WTHelperGetProvCertFromChain_)}))
    wintrust_ = nullptr;
  // Resolved the same way: one missing function drops the whole library.
  if (crypt32_.IsValid() &&
      !ResolveAll(crypt32_, {Entry("CertDuplicateCertificateContext", &CertDuplicateCertificateContext_),
                             Entry("CertCompareCertificate", &CertCompareCertificate_),
                             Entry("CertFreeCertificateContext", &CertFreeCertificateContext_),
                             Entry("CertGetCertificateChain", &CertGetCertificateChain_),
                             Entry("CertFreeCertificateChain", &CertFreeCertificateChain_),
                             Entry("CertVerifyCertificateChainPolicy", &CertVerifyCertificateChainPolicy_),
                             Entry("CertGetNameStringW", &CertGetNameStringW_)}))
    crypt32_ = nullptr;
  // Both libraries are kept or neither is, because every method needs functions from both.
  if (!wintrust_.IsValid() || !crypt32_.IsValid()) {
    wintrust_ = nullptr;
    crypt32_ = nullptr;
  }
}

bool CSignedCode::IsLoaded() const { return wintrust_.IsValid() && crypt32_.IsValid(); }

win::PCCERT_CONTEXT CSignedCode::CertificateOf(win::HANDLE state, bool countersigner) const {
  // The chain is walked from the verification state, to signer 0, to its first certificate, which
  // is the signer's own.
  win::CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData_(state);
  if (!provider) return nullptr;
  win::CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain_(provider, 0, countersigner, 0);
  if (!signer) return nullptr;
  win::CRYPT_PROVIDER_CERT* own = WTHelperGetProvCertFromChain_(signer, 0);
  if (!own || !own->pCert) return nullptr;
  // The certificate is duplicated so it outlives the state that Verify closes. The caller releases
  // it with FreeCertificate.
  return CertDuplicateCertificateContext_(own->pCert);
}

win::HRESULT CSignedCode::Verify(const char16_t* path, win::HWND window, win::PCCERT_CONTEXT* signer,
                                 win::PCCERT_CONTEXT* countersigner) {
  // The outputs are cleared first, so any failure leaves them null.
  if (signer) *signer = nullptr;
  if (countersigner) *countersigner = nullptr;
  if (!IsLoaded()) return win::E_FAIL;

  win::WINTRUST_FILE_INFO file{sizeof(win::WINTRUST_FILE_INFO), path, nullptr, nullptr};
  win::WINTRUST_DATA data{};
  data.cbStruct = sizeof(win::WINTRUST_DATA);
  // The user sees UI only when the file fails the check. Revocation is not checked.
  data.dwUIChoice = win::WTD_UI_NOGOOD;
  data.fdwRevocationChecks = win::WTD_REVOKE_NONE;
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = &file;
  // The state is kept open only when a signer certificate is requested, because only then is the
  // chain read.
  data.dwStateAction = signer ? win::WTD_STATEACTION_VERIFY : win::WTD_STATEACTION_IGNORE;
  win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const win::HRESULT status = WinVerifyTrust_(window, &action, &data);

  // The certificates are read only for a non-negative status, and before the state is closed
  // below.
  if (status >= 0 && signer) *signer = CertificateOf(data.hWVTStateData, false);
  if (status >= 0 && countersigner) *countersigner = CertificateOf(data.hWVTStateData, true);

  data.dwUIChoice = win::WTD_UI_NONE;
  data.dwStateAction = win::WTD_STATEACTION_CLOSE;
  // The second call runs on every path once the check has run. It releases the state without any
  // UI, and its own result is ignored.
  WinVerifyTrust_(static_cast<win::HWND>(win::INVALID_HANDLE_VALUE), &action, &data);
  // The result of the check itself, negative on failure.
  return status;
}

bool CSignedCode::GetDisplayName(win::PCCERT_CONTEXT certificate, std::u16string* text) const {
  text->clear();
  if (!certificate || !IsLoaded()) return false;
  // The first call with no buffer returns the size needed, terminator included. The second call
  // fills a buffer of that size.
  const win::DWORD size =
      CertGetNameStringW_(certificate, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (size == 0) return false;
  std::u16string name(size, u'\0');
  if (CertGetNameStringW_(certificate, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, name.data(), size) == 0)
    return false;
  // Cuts the buffer back to the name, without the terminator.
  name.resize(common::Length(name.c_str()));
  *text = std::move(name);
  return true;
}

void CSignedCode::FreeCertificate(win::PCCERT_CONTEXT certificate) const {
  // A null certificate, or an instance whose libraries are not loaded, is ignored.
  if (certificate && IsLoaded()) CertFreeCertificateContext_(certificate);
}

}  // namespace custom_actions
