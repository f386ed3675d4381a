// A second installation, whose user-interface sequence only asks for a
// cancel, stops the download of an installation running in another process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using CrossProcessCancel = SessionTest;
using Clock = std::chrono::steady_clock;

// `winhost install` of the downloading package, in a process of its own.
class DownloadingInstall {
 public:
  DownloadingInstall(const Machine& machine, const std::string& package, const std::string& log) {
    const std::string winhost = test_support::BuildDir() + "/bin/winhost";
    const std::string client = std::string("CLIENTPROCESSID=") + kClientProcess;
    std::vector<std::string> env = machine.Environment();
    pid_ = fork();
    if (pid_ == 0) {
      for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
      execl(winhost.c_str(), winhost.c_str(), "install", "--log", log.c_str(), package.c_str(), client.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DownloadingInstall() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// _Cancel@4 from the user-interface sequence; no ExecuteAction, so the
// installation never enters the execute phase.
Package CancellingPackage() {
  Package package;
  package.steps.push_back(Step{"_Cancel@4", "[ProductName]"});
  package.sql = {"DELETE FROM `InstallUISequence` WHERE `Action` = 'ExecuteAction'",
                 "DELETE FROM `InstallExecuteSequence` WHERE `Action` = 'Data0' OR `Action` = 'Call0'",
                 "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('Data0', 1010)",
                 "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('Call0', 1011)"};
  return package;
}

TEST_F(CrossProcessCancel, ASecondInstallationCancelsADownloadRunningInAnotherProcess) {
  Serve("big.msi", 8 << 20);
  test_support::Behaviour slow;
  slow.bytes_per_second = 256 << 10;  // 32 s for the whole file
  server.SetBehaviour("/files/big.msi", slow);
  Package downloading;
  downloading.steps.push_back(
      CallExports({{"_Download@4", "[ProductName];" + UrlOf("big.msi") + ";;@DOWNLOADTARGET;100;100"}}));
  test_support::TempDir folder_a, folder_b;
  std::string error;
  const std::string package_a = BuildPackage(folder_a, downloading, &error);
  ASSERT_FALSE(package_a.empty()) << error;
  const std::string package_b = BuildPackage(folder_b, CancellingPackage(), &error);
  ASSERT_FALSE(package_b.empty()) << error;

  const std::string log = folder_a / "download.log";
  const auto started = Clock::now();
  DownloadingInstall install(machine, package_a, log);
  while (!AtomExists(BusyAtom()) && Clock::now() - started < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(AtomExists(BusyAtom())) << "the download runs";

  const InstallResult cancelling = machine.Install(package_b, {std::string("CLIENTPROCESSID=") + kClientProcess}, {}, "full");
  EXPECT_EQ(cancelling.exit_code, 0) << "not refused as a second installation: " << cancelling.output << cancelling.log;
  EXPECT_EQ(cancelling.LinesWith("Call0").empty(), false) << cancelling.log;

  EXPECT_EQ(install.Wait(), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20)) << "stopped long before the 32 s transfer ends";
  const std::string text = test_support::ReadFile(log);
  const InstallResult downloaded{0, "", text, ExecutePropertyDump(text)};
  EXPECT_EQ(downloaded.properties.at("EXPORT_RESULTS"), "1223") << text;
  EXPECT_FALSE(downloaded.HasProperty("DOWNLOADTARGET"));
  EXPECT_FALSE(AtomExists(BusyAtom())) << "gone with the download";
  EXPECT_FALSE(AtomExists(CancelAtom())) << "the end of the download removes the request";

  const auto listed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "atoms"}, machine.Environment());
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_EQ(listed.output.find(BusyAtom()), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace action_tests
