// The cancel protocol across processes: a second installation's _Cancel@4
// stops a running _Download@4 of the same product and client process.
#include <chrono>
#include <thread>

#include "common/text.h"
#include "tests/custom_actions/session/session_fixture.h"
#include "win/atoms.h"

namespace action_tests {
namespace {

using CancelTest = SessionTest;
using Clock = std::chrono::steady_clock;

// Joins the _Download@4 fields with ";": the product name, the location, an empty target,
// "@DOWNLOADTARGET" as the result field and the two numbers "100;100". With no target, the result
// field receives the path the download chose.
std::string DownloadToTemp(const std::string& location) {
  return "[ProductName];" + location + ";;@DOWNLOADTARGET;100;100";
}

// A single CallExports step holds both calls, so the "&"-prefixed _Cancel@4 and the _Download@4
// share one load of the library.
TEST_F(CancelTest, CancelOnAnotherThreadStopsARunningDownloadAtItsNextDataReport) {
  ServeSlowBigFile();
  Package package;
  package.steps.push_back(CallExports({{"&1500:_Cancel@4", ""}, {"_Download@4", DownloadToTemp(UrlOf("big.msi"))}}));
  const auto started = Clock::now();
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20)) << "stopped long before the 32 s transfer ends";
  // EXPORT_RESULTS holds one result per call, joined by commas. Here the download's 1223 comes
  // first and the "&"-prefixed cancel's 0 comes second, marked with "&".
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "1223,&0") << run.log;
  EXPECT_EQ(run.LinesWith("Cancelling Tessaly 2.0 download").size(), 1u);
  EXPECT_FALSE(run.HasProperty("DOWNLOADTARGET"));
  // A single line means the failure text was only logged. In download_test, a failure that is also
  // shown as an error gives two lines.
  EXPECT_EQ(run.LinesWith("Setup could not download").size(), 1u) << "logged, never shown as an error";
  EXPECT_FALSE(AtomExists(BusyAtom()));
  EXPECT_FALSE(AtomExists(CancelAtom())) << "the end of the download removes the request";
}

TEST_F(CancelTest, ARequestFromAnotherProcessStopsARunningDownload) {
  ServeSlowBigFile();
  Package downloading;
  downloading.steps.push_back(CallExports({{"_Download@4", DownloadToTemp(UrlOf("big.msi"))}}));
  std::string error;
  test_support::TempDir folder;
  const std::string package = BuildPackage(folder, downloading, &error);
  ASSERT_FALSE(package.empty()) << error;

  const std::string log = folder / "download.log";
  const auto started = Clock::now();
  BackgroundInstall install(machine, package, log);
  // Polls every 20 ms, for at most 20 s, until the background installation's download has posted
  // the busy atom.
  while (!AtomExists(BusyAtom()) && Clock::now() - started < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(AtomExists(BusyAtom())) << "the busy atom exists while the download runs";
  // After 300 ms the busy atom must still be there, so the request below arrives while the
  // transfer is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(AtomExists(BusyAtom()));
  // This process posts the request under the names the protocol forms.
  AddAtom(CancelAtom());

  EXPECT_EQ(install.Wait(), 0);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(20));
  const std::string text = test_support::ReadFile(log);
  // Only the log file of the background run exists. The exit code is therefore filled in as 0 and
  // the output left empty, so that LinesWith and the property dump can still be used.
  const InstallResult downloaded{0, "", text, ExecutePropertyDump(text)};
  EXPECT_EQ(downloaded.properties.at("EXPORT_RESULTS"), "1223") << text;
  EXPECT_EQ(downloaded.LinesWith("Setup could not download").size(), 1u);
  EXPECT_FALSE(AtomExists(BusyAtom())) << "gone with the download";
  EXPECT_FALSE(AtomExists(CancelAtom()));
}

TEST_F(CancelTest, AStaleRequestIsClearedByTheNextDownload) {
  Serve("Tessaly20.msi", 1000);
  // With one posted request, registration removes it and the download ends with 0. With two, one
  // reference is still present when the download checks, so it cancels with 1223. The end of the
  // download then removes that last reference.
  const struct {
    int requests;
    std::string code;
  } cases[] = {{1, "0"}, {2, "1223"}};  // a second reference outlives the registration
  for (const auto& c : cases) {
    // Each AddAtom adds one reference to the same cancel atom, so the number of requests is the
    // reference count.
    for (int i = 0; i < c.requests; ++i) AddAtom(CancelAtom());
    Package package;
    package.steps.push_back(CallExports({{"_Download@4", DownloadToTemp(UrlOf("Tessaly20.msi"))}}));
    const InstallResult run = Run(package);
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << c.requests;
    EXPECT_FALSE(AtomExists(CancelAtom())) << "registration and the end each remove one" << c.requests;
    EXPECT_FALSE(AtomExists(BusyAtom()));
    while (AtomExists(CancelAtom())) win::GlobalDeleteAtom(win::GlobalFindAtomW(common::FromUtf8(CancelAtom()).c_str()));
  }
}

// A cancel-all request that is already posted makes the download return 1223 before it sends
// anything to the server.
TEST_F(CancelTest, ACancelAllRequestStopsTheDownloadBeforeItFetches) {
  Serve("Tessaly20.msi", 1000);
  AddAtom(CancelAllAtom());
  Package package;
  package.steps.push_back(CallExports({{"_Download@4", DownloadToTemp(UrlOf("Tessaly20.msi"))}}));
  const InstallResult run = Run(package);
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "1223");
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(run.LinesWith("Setup could not download").size(), 1u) << "logged, not shown";
  // The download ends without deleting the cancel-all atom, unlike the ordinary request, which the
  // end of the download removes.
  EXPECT_TRUE(AtomExists(CancelAllAtom())) << "nothing of ours deletes it";
}

TEST_F(CancelTest, CancelNeedsTheDisplayName) {
  const struct {
    std::string data;
    std::string code;
    bool requested;
  } cases[] = {{"", "87", false}, {";x", "87", false}, {"[ProductName]", "0", true}};
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{"_Cancel@4", c.data}}));
    const InstallResult run = Run(package);
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << c.data;
    // No download runs here, so after a successful _Cancel@4 the request atom is still present.
    EXPECT_EQ(AtomExists(CancelAtom()), c.requested) << c.data;
  }
}

}  // namespace
}  // namespace action_tests
