// The script-engine registration check: the platform gate, a registered
// class, an unregistered one with its library present, missing or lacking
// the entry point, and the isolation-aware load's decisions.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "package/isolation_aware.h"
#include "package/msi_package.h"
#include "package/script_engine_check.h"
#include "registry/keys.h"
#include "tests/support/test_support.h"
#include "win/errors.h"

namespace {

using test_support::TempDir;

constexpr char16_t kClassKey[] = u"Software\\Classes\\CLSID\\{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}\\InprocServer32";

class ScriptEngineCheck : public ::testing::Test {
 protected:
  void InstallEngineLibrary(const char* built) {
    const std::string system32 = root_ / "drive_c/windows/system32";
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(built, system32 + "/jscript.so");
  }
  void RegisterClass(const char* server) {
    ASSERT_EQ(winhost::registry::SetValue(winhost::registry::Root::LocalMachine, kClassKey, u"",
                                          winhost::registry::Value::String(common::FromUtf8(server))),
              0u);
  }
  std::string Events() { return test_support::FileExists(log_) ? test_support::ReadFile(log_) : ""; }

  TempDir root_;
  std::string log_ = root_ / "events.log";
  test_support::ScopedEnv env_root_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv env_log_{"TESSALY_SCRIPT_LOG", log_};
  test_support::ScopedEnv env_version_{"WINHOST_VERSION", "10.0"};
};

TEST_F(ScriptEngineCheck, UnregisteredClassWithLibraryRegistersOnceAndUnloads) {
  InstallEngineLibrary(SCRIPT_REGISTER);
  CheckScriptEngineRegistration();
  EXPECT_EQ(Events(), "load\nregister\nunload\n");
  // Every construction runs the check anew.
  { CMsiPackage package; }
  EXPECT_EQ(Events(), "load\nregister\nunload\nload\nregister\nunload\n");
}

TEST_F(ScriptEngineCheck, RegisteredClassIsCreatedAndReleasedWithoutLoadingTheEngineLibrary) {
  InstallEngineLibrary(SCRIPT_REGISTER);
  RegisterClass(SCRIPT_WITH_CLASS);
  CheckScriptEngineRegistration();
  // The class's own server is loaded by COM and unloaded with the apartment;
  // JScript.dll (the register-only library) is never touched.
  EXPECT_EQ(Events(), "load\ncreate\nrelease\nunload\n");
}

TEST_F(ScriptEngineCheck, MissingLibraryOrEntryPointEndsQuietly) {
  CheckScriptEngineRegistration();
  EXPECT_EQ(Events(), "");
  InstallEngineLibrary(SCRIPT_NO_ENTRY);
  CheckScriptEngineRegistration();
  EXPECT_EQ(Events(), "load\nunload\n");
}

TEST_F(ScriptEngineCheck, NothingHappensBelowVersionSix) {
  InstallEngineLibrary(SCRIPT_REGISTER);
  RegisterClass(SCRIPT_WITH_CLASS);
  test_support::ScopedEnv old_windows{"WINHOST_VERSION", "5.1"};
  CheckScriptEngineRegistration();
  EXPECT_EQ(Events(), "");
}

TEST_F(ScriptEngineCheck, RegisteredServerThatIsMissingIsNoRegistrationAttempt) {
  InstallEngineLibrary(SCRIPT_REGISTER);
  RegisterClass("/nonexistent/engine.so");  // creation fails, but not with "class not registered"
  CheckScriptEngineRegistration();
  EXPECT_EQ(Events(), "");
}

TEST(IsolationAware, FailedContextDecidesHowLaterLoadsRun) {
  struct Case {
    win::DWORD error;
    IsolationMode mode;
  } cases[] = {
      {120, IsolationMode::Plain},  // the platform has no activation contexts
      {win::ERROR_PROC_NOT_FOUND, IsolationMode::Plain},
      {win::ERROR_RESOURCE_TYPE_NOT_FOUND, IsolationMode::NoContext},  // no manifest for it
      {win::ERROR_RESOURCE_NAME_NOT_FOUND, IsolationMode::NoContext},
      {win::ERROR_RESOURCE_DATA_NOT_FOUND, IsolationMode::NoContext},
      {win::ERROR_RESOURCE_LANG_NOT_FOUND, IsolationMode::NoContext},
      {win::ERROR_ACCESS_DENIED, IsolationMode::Undecided},  // this load fails
      {win::ERROR_NOT_ENOUGH_MEMORY, IsolationMode::Undecided},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeAfterFailedContext(c.error), c.mode) << c.error;
}

TEST(IsolationAware, HostLoadsWithoutAContextAndKeepsTheLoadError) {
  win::SetLastError(0);
  EXPECT_EQ(IsolationAwareLoadLibraryW(u"NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

}  // namespace
