// Closing installer handles.
#include "msi/handle_table.h"
#include "win/errors.h"

namespace win {

UINT MsiCloseHandle(MSIHANDLE handle) {
  // Closing handle 0 succeeds and does nothing; an unknown handle gives ERROR_INVALID_HANDLE.
  if (handle == 0) return ERROR_SUCCESS;
  return winhost::msi::RemoveHandle(handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

UINT MsiCloseAllHandles() { return winhost::msi::RemoveHandlesOfThisThread(); }

}  // namespace win
