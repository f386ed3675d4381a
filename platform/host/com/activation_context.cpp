// Activation contexts on the host: the host has none.  Library loading here
// does not depend on side-by-side manifests, so every call reports
// ERROR_CALL_NOT_IMPLEMENTED, which callers take as "load without a
// context", as on a platform that predates activation contexts.
#include "win/activation.h"

namespace {
constexpr win::DWORD kCallNotImplemented = win::ERROR_CALL_NOT_IMPLEMENTED;
}

namespace win {

HANDLE CreateActCtxW(const ACTCTXW*) {
  SetLastError(kCallNotImplemented);
  return INVALID_HANDLE_VALUE;
}

BOOL ActivateActCtx(HANDLE, ULONG_PTR* cookie) {
  if (cookie) *cookie = 0;
  SetLastError(kCallNotImplemented);
  return FALSE;
}

BOOL DeactivateActCtx(DWORD, ULONG_PTR) {
  SetLastError(kCallNotImplemented);
  return FALSE;
}

void ReleaseActCtx(HANDLE) {}

}  // namespace win
