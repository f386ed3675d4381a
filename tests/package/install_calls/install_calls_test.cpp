// CMsiPackage::Install against the host's installer engine: the installer's
// result as an HRESULT, and the log that each Install sets up afresh.
#include <gtest/gtest.h>

#include "common/text.h"
#include "msi_fixtures.h"
#include "package/msi_package.h"
#include "tests/support/test_support.h"

namespace {

std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// Each test gets its own installer root and scripted UI through the environment, plus a freshly
// built package. Member order matters: root_ must exist before env_root_ reads its path, and dir_
// before package_.
class InstallCalls : public ::testing::Test {
 protected:
  test_support::TempDir root_;
  test_support::ScopedEnv env_root_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv env_ui_{"WINHOST_UI", "script"};
  test_support::TempDir dir_;
  std::string package_ = msi_fixtures::MakePackage(dir_.path(), "Tessaly20.msi");
};

TEST_F(InstallCalls, MissingPackageIsTheInstallersCodeAsAnHResult) {
  CMsiPackage package;
  package.PackagePath = W(dir_ / "missing.msi");
  package.UILevel = 2;  // no user interface in a test
  // The installer's code 1619 (0x653) is wrapped in the Win32 HRESULT form 0x8007xxxx, giving
  // 0x80070653.
  EXPECT_EQ(package.Install(), static_cast<win::HRESULT>(0x80070653));  // 1619
}

TEST_F(InstallCalls, LogFileIsStartedAfreshAndAnEmptyLogFileTurnsLoggingOff) {
  const std::string log = dir_ / "install.log";
  test_support::WriteFile(log, "a log from an earlier run\n");
  CMsiPackage package(W(package_).c_str());
  package.UILevel = 2;
  package.LogFile = W(log);
  EXPECT_EQ(package.Install(u"EXAMPLE=1"), 0);
  const std::string first = test_support::ReadFile(log);
  // The earlier text is gone, so Install truncates the log file rather than appending to it.
  EXPECT_EQ(first.find("a log from an earlier run"), std::string::npos);
  EXPECT_NE(first.find("Action start"), std::string::npos) << first;

  package.LogFile.clear();
  package.Install();
  // With LogFile cleared the second install writes nothing, so the first run's log stays byte for
  // byte.
  EXPECT_EQ(test_support::ReadFile(log), first);
}

}  // namespace
