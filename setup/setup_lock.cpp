// The probe of the machine-wide setup lock, a named mutex that another setup
// program holds while it installs.  Holds no OS code.
#include "common/handle.h"
#include "setup/setup_util.h"
#include "win/errors.h"
#include "win/kernel.h"

namespace setup {

namespace {

constexpr char16_t kSetupLockName[] = u"_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
constexpr char16_t kGlobalSetupLockName[] = u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";

/// The machine-wide kernel object namespace exists from major version 5 on.
const char16_t* SetupLockName() {
  const win::DWORD major = win::GetVersion() & 0xFF;
  return major < 5 ? kSetupLockName : kGlobalSetupLockName;
}

}  // namespace

bool IsSetupRunning() {
  win::SetLastError(win::ERROR_SUCCESS);
  // Opened only to learn whether it exists; the holder closes it at once.
  const common::MutexHandle lock(win::CreateMutexW(nullptr, win::FALSE, SetupLockName()));
  return !lock.IsValid() || win::GetLastError() == win::ERROR_ALREADY_EXISTS;
}

}  // namespace setup
