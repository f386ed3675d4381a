// The download stage as a user meets it: build/bin/setup with the scripted
// user interface, against a web server on 127.0.0.1 offering product
// packages signed under a test PKI.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "setup/setup_util.h"
#include "tests/setup/download_stage/download_fixture.h"

namespace {

using download_test::DownloadMachine;
using download_test::ProductPackages;
using download_test::IsProgressDialogOf;
using download_test::Rows;
using download_test::Shown;
using setup_test::TranscriptEntry;

constexpr char kTitle[] = "Setup Tessaly 2.0";
constexpr char kProduct[] = "Tessaly 2.0";

std::string SystemText(std::uint32_t hresult) {
  return setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(hresult)));
}

bool Requested(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

/// The download package's progress dialog opened, as the first thing shown.
void ExpectProgressDialogFirst(const std::vector<TranscriptEntry>& boxes) {
  const auto dialogs = Rows(boxes, "dialog");
  ASSERT_FALSE(dialogs.empty());
  EXPECT_TRUE(IsProgressDialogOf(dialogs[0], kProduct)) << dialogs[0].title;
}

class SetupDownloadProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ProductPackages().error, ""); }
};

TEST_F(SetupDownloadProcess, FindsTheFirstCandidateThatExistsForThisWindows) {
  const struct {
    const char* version;
    const char* arch;
    std::vector<const char*> served;
    std::vector<const char*> probed;  ///< in order, up to the one fetched
    const char* fetched;
  } cases[] = {
      {"10.0", "amd64", {"Tessaly20V.msi", "Tessaly20W.msi"}, {"Tessaly20Vx64.msi", "Tessaly20V.msi"}, "Tessaly20V.msi"},
      {"10.0", "amd64", {"Tessaly20Vx64.msi", "Tessaly20V.msi"}, {"Tessaly20Vx64.msi"}, "Tessaly20Vx64.msi"},
      {"6.1", "x86", {"Tessaly20Vx64.msi", "Tessaly20W.msi"}, {"Tessaly20V.msi", "Tessaly20W.msi"}, "Tessaly20W.msi"},
      {"5.1", "amd64", {"Tessaly20Vx64.msi", "Tessaly20V.msi", "Tessaly20W.msi"}, {"Tessaly20W.msi"}, "Tessaly20W.msi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.arch + " fetches " + c.fetched);
    DownloadMachine machine({std::string("WINHOST_VERSION=") + c.version, std::string("WINHOST_ARCH=") + c.arch});
    for (const char* name : c.served) machine.Serve(std::string("files/") + name, "signed.msi");
    const auto result = machine.RunSetup({"/s", machine.FilesUrl()});
    EXPECT_EQ(result.exit_code, 0) << result.output;

    const auto paths = machine.RequestedPaths();
    ASSERT_FALSE(paths.empty());
    // The probes come first and in order; the file found is fetched; no
    // candidate after it is asked for.
    std::vector<std::string> probes;
    for (const auto& path : paths)
      if (probes.empty() || probes.back() != path) probes.push_back(path);
    std::vector<std::string> expected;
    for (const char* name : c.probed) expected.push_back(std::string("/files/") + name);
    EXPECT_EQ(probes, expected);

    const auto boxes = machine.Boxes();
    // The progress dialog, and no box at all: not from the download stage,
    // and none from the install stage of a package that installs.
    EXPECT_EQ(Shown(boxes), std::vector<std::string>{"ProgressDlg"});
    ExpectProgressDialogFirst(boxes);
    bool shown = false;
    for (const auto& row : Rows(boxes, "progress"))
      shown = shown || (row.action == "Download" && row.text.find(c.fetched) != std::string::npos);
    EXPECT_TRUE(shown) << "no progress row names " << c.fetched;
    // The download package registers nothing: the one product is the one downloaded.
    for (const auto& product : setup_test::InstalledProducts())
      EXPECT_NE(product.at("ProductCode"), "{1F38EB1C-9791-460E-8445-55124ECD8614}");
    // Whatever the run leaves in the temporary folder is the product package.
    for (const std::string& entry : machine.TempEntries()) EXPECT_EQ(entry, "Tessaly20.msi");
  }
}

TEST_F(SetupDownloadProcess, DownloadFolderThatExistsReceivesThePackage) {
  const test_support::TempDir chosen;
  DownloadMachine machine;
  machine.Serve("files/Tessaly20V.msi", "signed.msi");
  const std::string folder = chosen / "My Downloads";
  std::filesystem::create_directories(folder);
  const auto result = machine.RunSetup({"/s", machine.FilesUrl(), "/d", folder + "/./"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(Shown(machine.Boxes()), std::vector<std::string>{"ProgressDlg"});
  EXPECT_TRUE(test_support::ReadFile(folder + "/Tessaly20.msi") == ProductPackages().Bytes("signed.msi"));
  EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
}

TEST_F(SetupDownloadProcess, MissingDownloadFolderRefusedEndsWithoutBoxOrFile) {
  const test_support::TempDir chosen;
  DownloadMachine machine;
  machine.Serve("files/Tessaly20V.msi", "signed.msi");
  const std::string folder = chosen / "new folder";
  const auto result = machine.RunSetup({"/s", machine.FilesUrl(), "/d", folder}, "no");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto boxes = machine.Boxes();
  // Only the question whether to create the folder, answered no.
  ASSERT_EQ(boxes.size(), 1u) << result.output;
  EXPECT_EQ(boxes[0].answer, "no");
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  EXPECT_EQ(machine.RequestedPaths(), std::vector<std::string>{});
}

TEST_F(SetupDownloadProcess, CancelConfirmedEndsWithUserExitAndNoBox) {
  DownloadMachine machine;
  machine.Serve("files/Tessaly20V.msi", "big.msi");
  test_support::Behaviour slow;
  slow.bytes_per_second = 1 << 20;
  machine.server().SetBehaviour("/files/Tessaly20V.msi", slow);
  const auto result = machine.RunSetup({"/s", machine.FilesUrl()}, "cancel@50,yes");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto boxes = machine.Boxes();
  // No box from the setup: the cancel is silent and the install stage does not run.
  EXPECT_EQ(Shown(boxes), (std::vector<std::string>{"ProgressDlg", "CancelDlg", "UserExit"})) << result.output;
  ExpectProgressDialogFirst(boxes);
  EXPECT_TRUE(setup_test::InstalledProducts().empty());
  const auto exits = Rows(boxes, "dialog", "UserExit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].title, "Tessaly 2.0 Setup");
  EXPECT_EQ(exits[0].answer, "finish");
  EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
}

TEST_F(SetupDownloadProcess, PackageThatFailsVerificationEndsWithFatalErrorAndTheSetupsBox) {
  for (const char* product : {"unsigned.msi", "altered.msi", "stranger.msi"}) {
    SCOPED_TRACE(product);
    DownloadMachine machine;
    machine.Serve("files/Tessaly20V.msi", product);
    const auto result = machine.RunSetup({"/s", machine.FilesUrl()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto boxes = machine.Boxes();
    EXPECT_EQ(Shown(boxes), (std::vector<std::string>{"ProgressDlg", "FatalError", "box: " + SystemText(0x80070643)}));
    ExpectProgressDialogFirst(boxes);
    const auto box = Rows(boxes, "messagebox");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].caption, kTitle);
    EXPECT_EQ(box[0].style, 16);
    EXPECT_TRUE(Requested(machine.RequestedPaths(), "/files/Tessaly20V.msi"));
    // The file that failed is not left behind as if it were the product.
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  }
}

// No candidate is found, so nothing is downloaded; the verification of the
// missing target fails the download package.
TEST_F(SetupDownloadProcess, LocationWithoutPackageEndsWithFatalErrorAndTheSetupsBox) {
  const test_support::TempDir empty_folder;
  enum class Where { kEmptyWebFolder, kNoServer, kEmptyFolder, kTooLong };
  for (const Where where : {Where::kEmptyWebFolder, Where::kNoServer, Where::kEmptyFolder, Where::kTooLong}) {
    SCOPED_TRACE(static_cast<int>(where));
    DownloadMachine machine;
    const std::string location = where == Where::kEmptyWebFolder ? machine.FilesUrl()
                                 : where == Where::kNoServer     ? "http://127.0.0.1:1/files/"
                                 : where == Where::kEmptyFolder  ? empty_folder.path() + "/"
                                                                 : machine.FilesUrl() + std::string(5000, 'x') + "/";
    const auto result = machine.RunSetup({"/s", location});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(Shown(machine.Boxes()),
              (std::vector<std::string>{"ProgressDlg", "FatalError", "box: " + SystemText(0x80070643)}));
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  }
}

// A package found at the location that cannot then be fetched: the
// download's own error text in the error dialog, then the closing dialog,
// then the setup's box.
TEST_F(SetupDownloadProcess, DownloadThatFailsShowsItsErrorThenFatalError) {
  const struct {
    const char* case_name;
    test_support::Behaviour server;
    const char* reason;
  } cases[] = {
      {"connection dropped", [] {
         test_support::Behaviour dropping;
         dropping.drop_after = 200000;
         return dropping;
       }(), "The connection was interrupted."},
      {"server gone once the package was found", [] {
         test_support::Behaviour vanishing;
         // The probe is answered; then nobody listens, beyond the retries.
         vanishing.drop_after = 1000;
         vanishing.drop_times = 1;
         vanishing.refuse_after_drop = 600;
         return vanishing;
       }(), "An attempt to connect to the Internet failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_name);
    DownloadMachine machine;
    machine.Serve("files/Tessaly20V.msi", "big.msi");
    machine.server().SetBehaviour("/files/Tessaly20V.msi", c.server);
    const auto result = machine.RunSetup({"/s", machine.FilesUrl()});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto boxes = machine.Boxes();
    EXPECT_EQ(Shown(boxes), (std::vector<std::string>{"ProgressDlg", "ErrorDlg", "FatalError", "box: " + SystemText(0x80070643)}));
    const auto errors = Rows(boxes, "dialog", "ErrorDlg");
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_FALSE(errors[0].texts.empty());
    EXPECT_EQ(errors[0].texts[0], "Setup could not download " + machine.FilesUrl() + "Tessaly20V.msi.  " + c.reason);
    EXPECT_EQ(errors[0].answer, "ok");
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  }
}

}  // namespace
