// `winhost install` killed in the middle of an installation (a program run
// by a custom action after InstallFiles holds it there) or failing after
// InstallFiles: the machine ends as it was, and the next run succeeds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "files/transaction.h"
#include "tests/support/test_support.h"

namespace {

// Builds two packages of kFiles files whose custom action, run after InstallFiles, either sleeps
// or fails, and runs `winhost install` against a fresh WINHOST_ROOT in each test. KillMidInstall
// forks the installer in its own process group, waits until every file is in the install folder,
// and kills the whole group. The tests then check three things: recovery undoes what the dead run
// wrote, the next install succeeds, and a failing action brings back a file the user already had.
constexpr int kFiles = 400;

// `after_files` is the program a custom action runs after InstallFiles,
// with `arguments`.
std::string BuildManyFiles(const test_support::TempDir& dir, const std::string& name, const std::string& after_files,
                           const std::string& arguments) {
  std::filesystem::create_directories(dir / "src");
  std::string files;
  for (int i = 0; i < kFiles; ++i) {
    // Each file is 64 KiB of one letter, 'a' + i % 26: file 27 gets 'b' (27 % 26 = 1), which the
    // retry test reads back from f27.txt.
    test_support::WriteFile(dir / ("src/" + std::to_string(i)), std::string(64 * 1024, static_cast<char>('a' + i % 26)));
    files += "<File Id='F" + std::to_string(i) + "' Name='f" + std::to_string(i) + ".txt' Source='src/" +
             std::to_string(i) + "'/>\n";
  }
  // The action runs the program held in AFTERFILES with `arguments`, and Return='check' makes its
  // failure fail the installation; a test can set AFTERFILES on the command line to run another
  // program.
  test_support::WriteFile(dir / "many.wxs", R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Many Files' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='7B3C2D1E-0F9A-4B8C-9D7E-6F5A4B3C2D1E'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='many.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'><Directory Id='ProgramFilesFolder'>
   <Directory Id='INSTALLDIR' Name='Many Files'>
    <Component Id='All' Guid='2C4E6A8B-1D3F-4A5B-8C7D-9E0F1A2B3C4D'>
)" + files + R"(    </Component>
   </Directory></Directory></Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='All'/></Feature>
  <Property Id='AFTERFILES' Value=')" + after_files + R"('/>
  <CustomAction Id='AfterFiles' Property='AFTERFILES' ExeCommand=')" + arguments + R"(' Return='check'/>
  <InstallExecuteSequence><Custom Action='AfterFiles' After='InstallFiles'/></InstallExecuteSequence>
 </Product>
</Wix>
)");
  // Both packages are built in the same `dir`, so the second build rewrites src/ and many.wxs
  // after the first package is already built.
  const auto built =
      test_support::Run({"/bin/sh", "-c", "cd '" + dir.path() + "' && wixl -o " + name + " many.wxs"});
  EXPECT_EQ(built.exit_code, 0) << built.output;
  return dir / name;
}

std::size_t FilesIn(const std::string& folder) {
  std::error_code error;
  // A missing folder counts as 0 files. Errors end the count instead of throwing, and only regular
  // files are counted.
  if (!std::filesystem::is_directory(folder, error)) return 0;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) count += entry.is_regular_file(error);
  return count;
}

// Starts `winhost install` of a package that waits after InstallFiles, and
// kills it (and the program it waits for) once every file is in place.
bool KillMidInstall(const std::string& package, const std::string& root, const std::string& install_dir) {
  const std::string winhost = test_support::BuildDir() + "/bin/winhost";
  const pid_t child = fork();
  if (child == 0) {
    // A process group of its own lets kill(-child) reach the installer and every process it
    // starts, such as the sleeping custom action.
    setpgid(0, 0);
    setenv("WINHOST_ROOT", root.c_str(), 1);
    setenv("WINHOST_ARCH", "amd64", 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execl(winhost.c_str(), "winhost", "install", package.c_str(), static_cast<char*>(nullptr));
    // Exit codes 126 and 127 tell a failed redirect apart from a failed exec.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool placed = false;
  while (!placed && std::chrono::steady_clock::now() < deadline) {
    // Polls every 20 ms, for up to 60 s, until all kFiles files are present.
    placed = FilesIn(install_dir) == static_cast<std::size_t>(kFiles);
    if (!placed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return false;  // it ended on its own
  }
  // The kill is sent even when the deadline passed, so no installer outlives the test; in that
  // case the function returns false.
  kill(-child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // The run is over only when every process of its group is gone: one that
  // the engine had just forked still holds the journal's lock until it dies.
  for (int waited = 0; kill(-child, 0) == 0 && waited < 1000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // True only if every file was seen and the installer died of a signal rather than exiting.
  return placed && WIFSIGNALED(status);
}

class KilledInstallTest : public ::testing::Test {
 protected:
  // Builds both packages once for the whole suite, so no test rebuilds them; the statics are raw
  // pointers, freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    source_ = new test_support::TempDir;
    waiting_ = new std::string(BuildManyFiles(*source_, "waiting.msi", "/bin/sleep", "60"));
    failing_ = new std::string(BuildManyFiles(*source_, "failing.msi", "/bin/false", ""));
  }
  static void TearDownTestSuite() {
    delete waiting_;
    delete failing_;
    delete source_;
  }
  std::string InstallDir() const { return root_.path() + "/drive_c/Program Files (x86)/Many Files"; }

  static test_support::TempDir* source_;
  static std::string* waiting_;
  static std::string* failing_;
  test_support::TempDir root_;
  // Declared after root_, so the folder exists and its path is known when WINHOST_ROOT is set.
  test_support::ScopedEnv root_env_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv arch_env_{"WINHOST_ARCH", "amd64"};
};

test_support::TempDir* KilledInstallTest::source_;
std::string* KilledInstallTest::waiting_;
std::string* KilledInstallTest::failing_;

TEST_F(KilledInstallTest, RecoveryRemovesWhatTheDeadRunWrote) {
  ASSERT_TRUE(KillMidInstall(*waiting_, root_.path(), InstallDir()));
  // Exactly one journal, the killed run's, is rolled back; the folder that run created goes too,
  // and the rollback area is left empty.
  EXPECT_EQ(winhost::files::RecoverInterruptedInstallations(), 1);
  EXPECT_EQ(FilesIn(InstallDir()), 0u);
  EXPECT_FALSE(std::filesystem::exists(InstallDir()));
  EXPECT_TRUE(std::filesystem::is_empty(winhost::files::RollbackRoot()));
}

TEST_F(KilledInstallTest, NextRunOfTheSamePackageSucceeds) {
  ASSERT_TRUE(KillMidInstall(*waiting_, root_.path(), InstallDir()));
  // No recovery call comes before this run, so the installer itself must deal with the dead run's
  // leftovers; AFTERFILES=/bin/true replaces the sleep so the action succeeds.
  const auto again = test_support::Run({test_support::BuildDir() + "/bin/winhost", "install", *waiting_,
                                        "AFTERFILES=/bin/true"},
                                       {"WINHOST_ROOT=" + root_.path(), "WINHOST_ARCH=amd64"});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(FilesIn(InstallDir()), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(test_support::ReadFile(InstallDir() + "/f27.txt"), std::string(64 * 1024, 'b'));
  EXPECT_TRUE(std::filesystem::is_empty(winhost::files::RollbackRoot()));
}

TEST_F(KilledInstallTest, FailingActionAfterInstallFilesLeavesTheMachineAsItWas) {
  std::filesystem::create_directories(InstallDir());
  test_support::WriteFile(InstallDir() + "/f3.txt", "the user's own f3");
  const auto run = test_support::Run({test_support::BuildDir() + "/bin/winhost", "install", *failing_},
                                     {"WINHOST_ROOT=" + root_.path(), "WINHOST_ARCH=amd64"});
  // An exit status keeps only its low 8 bits, so 1603 arrives as 67 (0x643 & 0xff = 0x43).
  EXPECT_EQ(run.exit_code, 1603 & 0xff) << run.output;
  // Only the user's f3.txt remains, with its own contents, although the package's f3.txt was
  // placed over it before the action ran and failed.
  EXPECT_EQ(FilesIn(InstallDir()), 1u);
  EXPECT_EQ(test_support::ReadFile(InstallDir() + "/f3.txt"), "the user's own f3");
  EXPECT_TRUE(std::filesystem::is_empty(winhost::files::RollbackRoot()));
}

}  // namespace
