// wintrust.so: WinVerifyTrust and the three WTHelper functions.  No
// exception leaves an entry point.
#include <cstddef>
#include <new>

#include "kernel/path_text.h"
#include "trust/export.h"
#include "trust/provider_state.h"
#include "win/errors.h"
#include "win/wintrust.h"

namespace {

using winhost::trust::ProviderState;

// A caller's structure is accepted when it reaches at least through hWVTStateData, the last field
// read or written here. Shorter structures are refused with E_INVALIDARG.
constexpr std::size_t kSmallestTrustData = offsetof(win::WINTRUST_DATA, hWVTStateData) + sizeof(win::HANDLE);

// The HRESULT serves both as the thread's last error and as the return value.
win::LONG Fail(win::HRESULT status) {
  win::SetLastError(static_cast<win::DWORD>(status));
  return status;
}

// Only the file choice with a path is handled, and the Windows path is mapped to a host path. With
// VERIFY, the verdict is kept in a registered ProviderState whose handle lets the WTHelper
// functions read it until CLOSE. IGNORE verifies without keeping any state.
win::LONG VerifyOneFile(win::WINTRUST_DATA* data) {
  const win::WINTRUST_FILE_INFO* file = data->pFile;
  if (data->dwUnionChoice != win::WTD_CHOICE_FILE || !file || !file->pcwszFilePath) return Fail(win::E_INVALIDARG);
  const winhost::trust::Verdict verdict = winhost::trust::VerifyFile(winhost::HostPath(file->pcwszFilePath));
  if (data->dwStateAction == win::WTD_STATEACTION_VERIFY)
    data->hWVTStateData = ProviderState::Register(new ProviderState(verdict));
  // The host shows no user interface for a failed verification: the
  // installer's own error dialogs report it.
  win::SetLastError(verdict.last_error);
  return verdict.status;
}

// CLOSE releases the state from an earlier VERIFY and clears the caller's handle so it is not
// reused, returning 0 without verifying anything.
win::LONG Dispatch(win::GUID* action, void* trust_data) {
  if (!action || !(*action == win::WINTRUST_ACTION_GENERIC_VERIFY_V2)) return Fail(win::TRUST_E_ACTION_UNKNOWN);
  auto* data = static_cast<win::WINTRUST_DATA*>(trust_data);
  if (!data || data->cbStruct < kSmallestTrustData) return Fail(win::E_INVALIDARG);
  switch (data->dwStateAction) {
    case win::WTD_STATEACTION_CLOSE:
      ProviderState::Close(data->hWVTStateData);
      data->hWVTStateData = nullptr;
      return 0;
    case win::WTD_STATEACTION_VERIFY:
    case win::WTD_STATEACTION_IGNORE:
      return VerifyOneFile(data);
    default:
      return Fail(win::E_INVALIDARG);
  }
}

}  // namespace

// The window is not used. Out of memory maps to E_OUTOFMEMORY and any other exception to E_FAIL,
// so every failure reaches the caller as a status with the last error set.
TRUST_EXPORT win::LONG WinVerifyTrust(win::HWND window, win::GUID* action, void* trust_data) {
  try {
    return Dispatch(action, trust_data);
  } catch (const std::bad_alloc&) {
    return Fail(win::E_OUTOFMEMORY);
  } catch (...) {
    return Fail(win::E_FAIL);
  }
}

// Returns null when Find gives no state for the handle.
TRUST_EXPORT win::CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(win::HANDLE state_data) {
  ProviderState* state = ProviderState::Find(state_data);
  return state ? state->data() : nullptr;
}

// A null provider or array, or an index past the count, yields null. When counter_signer is false
// the signer itself is returned and counter_signer_index is ignored.
TRUST_EXPORT win::CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(win::CRYPT_PROVIDER_DATA* provider,
                                                                      win::DWORD signer_index,
                                                                      win::BOOL counter_signer,
                                                                      win::DWORD counter_signer_index) {
  if (!provider || signer_index >= provider->csSigners || !provider->pasSigners) return nullptr;
  win::CRYPT_PROVIDER_SGNR* signer = &provider->pasSigners[signer_index];
  if (!counter_signer) return signer;
  if (counter_signer_index >= signer->csCounterSigners || !signer->pasCounterSigners) return nullptr;
  return &signer->pasCounterSigners[counter_signer_index];
}

// Returns null for a null signer, a null chain array or an index past csCertChain.
TRUST_EXPORT win::CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(win::CRYPT_PROVIDER_SGNR* signer,
                                                                    win::DWORD cert_index) {
  if (!signer || cert_index >= signer->csCertChain || !signer->pasCertChain) return nullptr;
  return &signer->pasCertChain[cert_index];
}
