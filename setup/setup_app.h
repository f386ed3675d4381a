// CSetupApp, the application object, and the small host that runs it the way
// a GUI framework would: InitInstance, then ExitInstance.  Holds no OS code.
#pragma once

#include <memory>
#include <string>

#include "setup/setup_run.h"

namespace setup {

/// What a GUI framework's application class offers: an initialisation that
/// returns false when there is no message loop to enter, and an exit
/// operation whose result is the process's exit code.
class CApplication {
 public:
  explicit CApplication(std::u16string name) : name_(std::move(name)) {}
  virtual ~CApplication() = default;
  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  const std::u16string& Name() const { return name_; }
  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }

 private:
  std::u16string name_;
};

/// Runs an application object to its end; never throws.  There are no
/// windows and so no message loop: ExitInstance follows InitInstance.
int RunApplication(CApplication& application);

/// The setup application: does the whole job in InitInstance.
class CSetupApp : public CApplication {
 public:
  CSetupApp() : CApplication(u"Setup") {}
  /// Creates the run, initialises it, runs the download and install stages
  /// when that succeeded, destroys the run and returns false.
  bool InitInstance() override;
};

/// Owns the run of this process; deletes it when given another one, when
/// InitInstance ends, and at process exit should it still hold one.
extern std::unique_ptr<CSetupRun> SetupRunHolder;

}  // namespace setup
