// A second installation, whose user-interface sequence only asks for a
// cancel, stops the download of an installation running in another process.
#include <chrono>
#include <thread>

#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using CrossProcessCancel = SessionTest;
using Clock = std::chrono::steady_clock;

// _Cancel@4 from the user-interface sequence; no ExecuteAction, so the
// installation never enters the execute phase.
Package CancellingPackage() {
  Package package;
  // This is a plain step: through_caller stays false, so the library's _Cancel@4 is called
  // directly with the default data property.
  Step cancel;
  cancel.entry = "_Cancel@4";
  cancel.data = "[ProductName]";
  package.steps.push_back(cancel);
  package.sql = {"DELETE FROM `InstallUISequence` WHERE `Action` = 'ExecuteAction'",
                 "DELETE FROM `InstallExecuteSequence` WHERE `Action` = 'Data0' OR `Action` = 'Call0'",
                 "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('Data0', 1010)",
                 "INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('Call0', 1011)"};
  // The SQL removes ExecuteAction from the user-interface sequence and moves the step's Data0 and
  // Call0 rows out of the execute sequence, placing them at 1010 and 1011 in the user-interface
  // sequence.
  return package;
}

TEST_F(CrossProcessCancel, ASecondInstallationCancelsADownloadRunningInAnotherProcess) {
  ServeSlowBigFile();
  Package downloading;
  downloading.steps.push_back(
      CallExports({{"_Download@4", "[ProductName];" + UrlOf("big.msi") + ";;@DOWNLOADTARGET;100;100"}}));
  // Two folders are needed because BuildPackage writes each package into its own folder.
  test_support::TempDir folder_a, folder_b;
  std::string error;
  const std::string package_a = BuildPackage(folder_a, downloading, &error);
  ASSERT_FALSE(package_a.empty()) << error;
  const std::string package_b = BuildPackage(folder_b, CancellingPackage(), &error);
  ASSERT_FALSE(package_b.empty()) << error;

  const std::string log = folder_a / "download.log";
  const auto started = Clock::now();
  BackgroundInstall install(machine, package_a, log);
  // Waits for up to 20 s, in 20 ms steps, until installation A's download has posted the busy
  // atom.
  while (!AtomExists(BusyAtom()) && Clock::now() - started < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(AtomExists(BusyAtom())) << "the download runs";

  // Installation B runs with the "full" user-interface level, so its user-interface sequence, and
  // with it the cancel, runs. It passes the same CLIENTPROCESSID as installation A, and the cancel
  // only reaches a download of the same product and client process.
  const InstallResult cancelling = machine.Install(package_b, {std::string("CLIENTPROCESSID=") + kClientProcess}, {}, "full");
  EXPECT_EQ(cancelling.exit_code, 0) << "not refused as a second installation: " << cancelling.output << cancelling.log;
  // A mention of Call0 in B's log shows that the cancel action was reached in the user-interface
  // sequence.
  EXPECT_EQ(cancelling.LinesWith("Call0").empty(), false) << cancelling.log;

  EXPECT_EQ(install.Wait(), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20)) << "stopped long before the 32 s transfer ends";
  const std::string text = test_support::ReadFile(log);
  // Only A's log is available, so the exit code is set to 0 and the output left empty.
  const InstallResult downloaded{0, "", text, ExecutePropertyDump(text)};
  EXPECT_EQ(downloaded.properties.at("EXPORT_RESULTS"), "1223") << text;
  EXPECT_FALSE(downloaded.HasProperty("DOWNLOADTARGET"));
  EXPECT_FALSE(AtomExists(BusyAtom())) << "gone with the download";
  EXPECT_FALSE(AtomExists(CancelAtom())) << "the end of the download removes the request";

  // `winhost atoms` runs with this machine's environment, so it lists the atoms that the
  // installations on this machine see.
  const auto listed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "atoms"}, machine.Environment());
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_EQ(listed.output.find(BusyAtom()), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace action_tests
