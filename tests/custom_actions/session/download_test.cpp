// _Download@4 in a real session: targets, the temporary folder, progress
// texts, failures and their texts.
#include <chrono>

#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using DownloadTest = SessionTest;

// Joins the _Download@4 fields with ";" in this order: product name, location, target, result
// field, and then the two numbers, which default to "100;100".
std::string DownloadData(const std::string& location, const std::string& target, const std::string& result_field,
                         const std::string& numbers = "100;100") {
  return "[ProductName];" + location + ";" + target + ";" + result_field + ";" + numbers;
}

TEST_F(DownloadTest, ToATargetPath) {
  // An explicit target with an empty result field: the file goes exactly to `target`, and its
  // bytes must equal what Serve returned.
  const std::string data = Serve("Tessaly20.msi", 300000);
  const std::string target = machine.temp_folder() + "/chosen.msi";
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadData(UrlOf("Tessaly20.msi"), target, "")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0");
  ASSERT_TRUE(test_support::FileExists(target));
  EXPECT_EQ(test_support::ReadFile(target), data);
  EXPECT_EQ(run.LinesWith("Downloading Tessaly 2.0 from " + UrlOf("Tessaly20.msi") + " to " + target).size(), 1u);
  // The action start names only the host, while the detailed log line above carries the full URL
  // and the target.
  EXPECT_EQ(run.LinesWith("Downloading Tessaly 2.0 from 127.0.0.1").size(), 1u) << "the action start";
}

TEST_F(DownloadTest, ToTheTemporaryFolderWithTheFullPathAsResult) {
  const std::string data = Serve("a%2520b.msi", 5000);  // the test server does not decode paths
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadData(UrlOf("a%2520b.msi"), "", "@DOWNLOADTARGET")},
                                       {"_Download@4", DownloadData(UrlOf("a%2520b.msi"), "", "@@NAMEONLY")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0,0");
  const std::string path = run.properties.at("DOWNLOADTARGET");
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "a%20b.msi") << "the URL's unescaped file name";
  EXPECT_EQ(path.substr(0, path.rfind('/')), machine.temp_folder());
  EXPECT_EQ(test_support::ReadFile(path), data);
  EXPECT_EQ(run.properties.at("NAMEONLY"), "a%20b.msi");
}

TEST_F(DownloadTest, ProgressTextsAreExactAndPaced) {
  Serve("small.msi", 512);
  Serve("big.msi", 3145728);
  test_support::Behaviour slow;
  // At 1 << 20 bytes a second, the 3145728-byte file takes about 3 s, which leaves room for the
  // once-a-second texts.
  slow.bytes_per_second = 1 << 20;
  server.SetBehaviour("/files/big.msi", slow);
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadData(UrlOf("small.msi"), "", "@T1")},
                                       {"_Download@4", DownloadData(UrlOf("big.msi"), "", "@T2")}}));
  const auto started = std::chrono::steady_clock::now();
  const InstallResult run = Run(package);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The start may already carry bytes; the end always shows the whole file.
  EXPECT_EQ(run.LinesWith(" of 512.0 bytes of small.msi from 127.0.0.1").size(), 2u)
      << "below 100,000 bytes only the start and the end\n" << run.log;
  EXPECT_FALSE(run.LinesWith("Downloaded 512.0 bytes of 512.0 bytes of small.msi from 127.0.0.1").empty());
  EXPECT_FALSE(run.LinesWith("Downloaded 3.00 MB of 3.00 MB of big.msi from 127.0.0.1").empty());
  const std::size_t texts = run.LinesWith("of big.msi from").size();
  EXPECT_GE(texts, 3u) << "a text a second while the bytes arrive";
  // The upper bound is the start and the end texts, one text per whole second elapsed, and one
  // text of slack. For example, a 4 s run allows at most 7 texts.
  EXPECT_LE(texts, 2u + static_cast<std::size_t>(seconds.count()) + 1) << "at most one a second";
}

TEST_F(DownloadTest, FailuresReturnTheLowBitsAndShowTheirText) {
  Serve("cut.msi", 400000);
  Serve("stall.msi", 400000);
  test_support::Behaviour missing;
  missing.status = 404;
  server.SetBehaviour("/files/missing.msi", missing);
  test_support::Behaviour cut;
  cut.drop_after = 1000;
  // Ranges are switched off for the cut file, and the drop has no limited count as in the retry
  // test below.
  cut.ranges = false;
  server.SetBehaviour("/files/cut.msi", cut);
  test_support::Behaviour stall;
  stall.stall_after = 1000;
  stall.stall_seconds = 30;
  server.SetBehaviour("/files/stall.msi", stall);
  const struct {
    std::string location;
    std::string code;
    std::string text;
  } cases[] = {
      {UrlOf("missing.msi"), "6", "The file was not found."},
      {UrlOf("cut.msi"), "8", "The connection was interrupted."},
      {UrlOf("stall.msi"), "11", "The Internet connection has timed out."},
      {"http://127.0.0.1:9/files/x.msi", "4", "An attempt to connect to the Internet failed."},
  };
  for (const auto& c : cases) {
    Package package;
    package.properties["DOWNLOADTARGET"] = "old";
    package.steps.push_back(CallExports({{"_Download@4", DownloadData(c.location, "", "@DOWNLOADTARGET")}}));
    const InstallResult run = Run(package);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << c.location;
    // The preset "old" must be gone even though the transfer failed.
    EXPECT_FALSE(run.HasProperty("DOWNLOADTARGET")) << "emptied before the transfer";
    // Logged as information, then shown as the error.
    EXPECT_EQ(run.LinesWith("Setup could not download " + c.location + ".  " + c.text).size(), 2u)
        << c.location << "\n" << run.log;
  }
}

TEST_F(DownloadTest, ABrokenTransferIsTriedAgainAndTheRetryIsLogged) {
  // The connection drops once after 100000 bytes, and the log must show the retry resuming from
  // that byte with the whole file arriving intact.
  const std::string data = Serve("cut.msi", 300000);
  test_support::Behaviour cut;
  cut.drop_after = 100000;
  cut.drop_times = 1;
  server.SetBehaviour("/files/cut.msi", cut);
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadData(UrlOf("cut.msi"), "", "@DOWNLOADTARGET")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0");
  EXPECT_EQ(test_support::ReadFile(run.properties.at("DOWNLOADTARGET")), data);
  EXPECT_EQ(run.LinesWith("Download from 127.0.0.1: the connection broke after 100000 bytes").size(), 1u) << run.log;
  EXPECT_EQ(run.LinesWith("trying again in 1 s from byte 100000, retry 1 of 3.").size(), 1u) << run.log;
}

TEST_F(DownloadTest, DataProblemsEndTheActionBeforeAnyTransfer) {
  const struct {
    std::string data;
    std::string code;
  } cases[] = {
      {"", "1"},
      {"[ProductName];", "1"},
      {";" + std::string("http://127.0.0.1:9/x"), "1"},
      {"[ProductName];http://127.0.0.1:9/x;;", "87"},
      {"[ProductName];http://127.0.0.1:9/x;;NOAT", "87"},
  };
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{"_Download@4", c.data}}));
    const InstallResult run = Run(package);
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << c.data;
    EXPECT_TRUE(run.LinesWith("Setup could not download").empty()) << c.data;
  }
}

TEST_F(DownloadTest, ATargetLongerThanThePathBufferFailsInsteadOfWritingElsewhere) {
  Serve("Tessaly20.msi", 100);
  // The target is the temporary folder plus a 305-character file name. The call must fail with 206
  // before any request reaches the server.
  const std::string target = machine.temp_folder() + "/" + std::string(300, 't') + ".msi";
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadData(UrlOf("Tessaly20.msi"), target, "")}}));
  const InstallResult run = Run(package);
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "206");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadTest, EscapedSeparatorsNeverLeaveTheTemporaryFolder) {
  Serve("evil.msi", 100);
  test_support::Behaviour escaped;
  escaped.content = "escaped";
  // The file is served under the escaped name with its own content. The test checks where the file
  // is stored, not what it contains.
  server.SetBehaviour("/files/..%2F..%2Fevil.msi", escaped);
  Package package;
  package.steps.push_back(
      CallExports({{"_Download@4", DownloadData(UrlOf("..%2F..%2Fevil.msi"), "", "@DOWNLOADTARGET")}}));
  const InstallResult run = Run(package);
  ASSERT_TRUE(run.HasProperty("DOWNLOADTARGET")) << run.log;
  const std::string path = run.properties.at("DOWNLOADTARGET");
  // The stored path is the temporary folder plus "evil.msi", so the unescaped "../../" parts do
  // not climb out of the folder.
  EXPECT_EQ(path, machine.temp_folder() + "/evil.msi");
}

TEST_F(DownloadTest, TheBarEndsFullAndProgressTicksStayForLaterCallsOfTheSameLoad) {
  // Seen in the progress dialog: the second call gives no tick count but a
  // reset total of 100, so the bar ends full only if it kept the first
  // call's 100 ticks (a fresh 10 would end at 10 %).
  Serve("first.msi", 50000);
  Serve("second.msi", 50000);
  Package package;
  package.steps.push_back(CallExports({
      {"_Download@4", DownloadData(UrlOf("first.msi"), "", "@T1", "100;100")},
      {"_Download@4", DownloadData(UrlOf("second.msi"), "", "@T2", ";100")},
  }));
  std::string error;
  // The package is built and installed here rather than through Run, so that WINHOST_TRANSCRIPT
  // and the "basic" user-interface level can be passed.
  const std::string path = BuildPackage(packages, package, &error);
  ASSERT_FALSE(path.empty()) << error;
  const std::string transcript = packages / "transcript.jsonl";
  const InstallResult run = machine.Install(path, {std::string("CLIENTPROCESSID=") + kClientProcess},
                                            {"WINHOST_TRANSCRIPT=" + transcript}, "basic");
  ASSERT_EQ(run.properties.at("EXPORT_RESULTS"), "0,0") << run.log;
  const std::string lines = test_support::ReadFile(transcript);
  for (const std::string file : {"first.msi", "second.msi"}) {
    const std::string full = "of " + file + " from 127.0.0.1\",\"percent\":100}";
    EXPECT_NE(lines.find(full), std::string::npos) << file << "\n" << lines;
  }
}

}  // namespace
}  // namespace action_tests
