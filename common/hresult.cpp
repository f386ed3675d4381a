// HRESULT helpers that read the thread's last-error code.  Holds no OS code.
#include "common/hresult.h"

namespace common {

win::HRESULT HResultFromLastError() { return HRESULT_FROM_WIN32(win::GetLastError()); }

win::HRESULT HResultFromLastErrorOr(win::HRESULT fallback) {
  const win::HRESULT hr = HResultFromLastError();
  return hr < 0 ? hr : fallback;
}

}  // namespace common
