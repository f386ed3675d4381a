// The application object's InitInstance and the host that runs it.
// Holds no OS code.
#include "setup/setup_app.h"

namespace setup {

std::unique_ptr<CSetupRun> SetupRunHolder;

namespace {

/// Clears the current run and deletes it, also when a stage throws.
struct RunRelease {
  ~RunRelease() {
    CurrentSetupRun = nullptr;
    SetupRunHolder.reset();
  }
};

}  // namespace

bool CSetupApp::InitInstance() {
  SetupRunHolder.reset(CreateSetupRun());
  CSetupRun* run = SetupRunHolder.get();
  if (!run) return false;  // out of memory: nothing can be shown either
  CurrentSetupRun = run;
  const RunRelease release;

  const win::HRESULT hr = run->Initialize();
  if (run->Flags != SETUP_SHOW_USAGE && hr >= 0) {
    if (run->DownloadProduct() >= 0) run->InstallProduct();  // the install stage reports on its own
  }
  return false;
}

int RunApplication(CApplication& application) {
  try {
    application.InitInstance();  // false: no message loop to enter
    return application.ExitInstance();
  } catch (...) {
    // Outcomes reach the user through boxes only; the process still ends cleanly.
    return 0;
  }
}

}  // namespace setup
