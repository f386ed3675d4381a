// _DownloadExec@4 in a real session: the program is run, waited for and
// deleted.
#include <sys/stat.h>

#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using DownloadExecTest = SessionTest;

// A shell script that writes "ran" into `marker`. The test checks for that file to tell whether
// the program ran to its end.
std::string Script(const std::string& marker) { return "#!/bin/sh\necho ran > '" + marker + "'\n"; }

// The data has an empty location and the existing target, with no result field, so nothing is
// fetched and the file already in place is run and then deleted.
TEST_F(DownloadExecTest, AnExistingTargetIsRunThenDeletedWhenNothingWasDownloaded) {
  const std::string target = machine.temp_folder() + "/setup.sh";
  const std::string marker = machine.temp_folder() + "/marker";
  test_support::WriteFile(target, Script(marker));
  // The script needs execute permission, or running it would fail with a start error instead of
  // writing the marker.
  chmod(target.c_str(), 0755);
  Package package;
  package.steps.push_back(CallExports({{"_DownloadExec@4", "[ProductName];;" + target + ";"}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0");
  EXPECT_TRUE(test_support::FileExists(marker)) << "the program ran to its end";
  EXPECT_FALSE(test_support::FileExists(target)) << "and was deleted";
  EXPECT_EQ(run.LinesWith("Running Tessaly 2.0 setup").size(), 1u) << run.log;
  EXPECT_EQ(run.LinesWith("Running setup.sh").size(), 1u);
  EXPECT_EQ(run.LinesWith("Execute " + target).size(), 1u);
  EXPECT_EQ(run.LinesWith("Deleted " + target).size(), 1u);
}

TEST_F(DownloadExecTest, ADownloadedFileIsDeletedWhetherOrNotItStarts) {
  const std::string marker = machine.temp_folder() + "/marker";
  // The served file is replaced with the script but never made executable, so starting it may
  // fail. Either way the downloaded copy must be deleted, and the result is 0 or a start error
  // from 1 to 32.
  Serve("setup.sh", 0);
  test_support::WriteFile(files / "files/setup.sh", Script(marker));
  Package package;
  package.steps.push_back(
      CallExports({{"_DownloadExec@4", "[ProductName];" + UrlOf("setup.sh") + ";;@DOWNLOADTARGET;100;100"}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string path = run.properties.at("DOWNLOADTARGET");
  EXPECT_FALSE(test_support::FileExists(path));
  EXPECT_EQ(run.LinesWith("Running setup.sh").size(), 1u) << run.log;
  // While a downloaded program runs, the action text stays the download's. Only an existing target
  // produces the "Running ... setup" text.
  EXPECT_TRUE(run.LinesWith("Running Tessaly 2.0 setup").empty()) << "Download stays the current action";
  const int code = std::stoi(run.properties.at("EXPORT_RESULTS"));
  EXPECT_TRUE(code == 0 || (code > 0 && code <= 32)) << code;
}

TEST_F(DownloadExecTest, EdgeCasesOfTheData) {
  const struct {
    std::string data;
    std::string code;  ///< "start error": a shell start error value 1..32
  } cases[] = {
      {"", "87"},
      {"[ProductName];http://127.0.0.1:9/x;;", "87"},  // neither target nor result property
      {"[ProductName];;;@@T", "start error"},           // reads "@T": empty, and the start fails
      {"[ProductName];http://127.0.0.1:9/x.exe;;@T", "4"},
  };
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{"_DownloadExec@4", c.data}}));
    const InstallResult run = Run(package);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::string code = run.properties.at("EXPORT_RESULTS");
    // A start error has no single value, so only the range 1 to 32 is checked.
    if (c.code == "start error") {
      EXPECT_GT(std::stoi(code), 0) << c.data;
      EXPECT_LE(std::stoi(code), 32) << c.data;
    } else {
      EXPECT_EQ(code, c.code) << c.data;
    }
  }
}

}  // namespace
}  // namespace action_tests
