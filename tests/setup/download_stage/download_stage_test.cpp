// DownloadProduct in this process: the product's run configured from a
// command line, its download package installed by the host's installer
// engine, and what the run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <regex>

#include "common/text.h"
#include "setup/setup_util.h"
#include "setup/tessaly_setup_run.h"
#include "setup/temporary_package.h"
#include "tests/setup/download_stage/download_fixture.h"

namespace {

using download_test::DownloadMachine;
using download_test::ProductPackages;
using download_test::Rows;
using setup_test::Narrow;
using setup_test::Wide;

constexpr std::int32_t kInvalidName = static_cast<std::int32_t>(0x8007007B);
constexpr std::int32_t kInstallFailure = static_cast<std::int32_t>(0x80070643);
constexpr std::int32_t kCancelled = static_cast<std::int32_t>(0x80070642);

/// Initializes the product's run with `words` after the program name, then
/// runs the download stage; the stage's result.
win::HRESULT RunStage(setup::CTessalySetupRun& run, const std::vector<std::string>& words,
                      const std::u16string& product_name = u"") {
  std::vector<std::u16string> arguments{u"setup"};
  for (const std::string& word : words) arguments.push_back(Wide(word));
  run.UseArguments(arguments);
  if (const win::HRESULT hr = run.Initialize(); hr < 0) return hr;
  if (!product_name.empty()) run.ProductName = product_name;
  return run.DownloadProduct();
}

class DownloadStage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ProductPackages().error, ""); }
};

TEST_F(DownloadStage, VerifiedPackageLandsInTheTemporaryFolderAndNothingElse) {
  DownloadMachine machine;
  machine.Serve("files/Tessaly20V.msi", "signed.msi");
  setup::CTessalySetupRun run;
  EXPECT_EQ(RunStage(run, {"/s", machine.FilesUrl()}), 0);
  EXPECT_EQ(Narrow(run.DownloadTarget), machine.temp_folder() + "/Tessaly20.msi");
  EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{"Tessaly20.msi"});
  EXPECT_TRUE(test_support::ReadFile(machine.temp_folder() + "/Tessaly20.msi") == ProductPackages().Bytes("signed.msi"));
  const auto shown = Rows(machine.Boxes(), "dialog");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(download_test::IsProgressDialogOf(shown[0], "Tessaly 2.0"));
  EXPECT_EQ(Rows(machine.Boxes(), "messagebox").size(), 0u);
}

TEST_F(DownloadStage, TemporaryPackageIsNamedAfterAFreshGuid) {
  DownloadMachine machine;
  const std::string first = Narrow(setup::NewTemporaryPackagePath());
  const std::string second = Narrow(setup::NewTemporaryPackagePath());
  const std::regex form(std::regex_replace(machine.temp_folder(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        "/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.msi");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
}

// Names reach the package's dialogs as they stand: quotes, percent signs,
// brackets and braces are not taken as formatting, letters beyond ASCII
// are kept, and a name longer than any path buffer is neither cut short of
// the dialog nor overflows one.
TEST_F(DownloadStage, ProductNamesShowUnchangedInTheDownloadDialogs) {
  const std::u16string names[] = {
      u"Tessaly \"Pro\" 'Edition'",
      u"Tessaly 100% [ProductName] {braces} <b>",
      u"T\u00e9ssaly \u00dcnic\u00f8de \u540d\u524d \U0001F600",
      u"Tessaly | Pipe",
      std::u16string(300, u'n'),
  };
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Narrow(name).substr(0, 40));
    DownloadMachine machine;
    machine.Serve("files/Tessaly20V.msi", "unsigned.msi");
    setup::CTessalySetupRun run;
    EXPECT_EQ(RunStage(run, {"/s", machine.FilesUrl()}, name), kInstallFailure);
    const auto progress = Rows(machine.Boxes(), "dialog", "ProgressDlg");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(download_test::IsProgressDialogOf(progress[0], Narrow(name))) << progress[0].title;
    const auto fatal = Rows(machine.Boxes(), "dialog", "FatalError");
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].title, Narrow(name) + " Setup");
    ASSERT_FALSE(fatal[0].texts.empty());
    EXPECT_EQ(fatal[0].texts[0], Narrow(name) + " Setup Wizard ended prematurely");
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  }
}

// The download package verifies whatever lies at the target, also when it
// found nothing to fetch: a package already there from before must not
// pass for this run's download.  It is back, unchanged, after a run that
// failed or was cancelled, and gives way to a verified download.
TEST_F(DownloadStage, PackageAlreadyAtTheTargetNeverPassesForTheDownload) {
  const struct {
    const char* case_name;
    const char* before;  ///< the package at the target before the run
    const char* served;  ///< at files/Tessaly20V.msi; none when empty
    const char* answers;
    win::HRESULT expected;
    const char* left;  ///< the package at the target afterwards
  } cases[] = {
      {"nothing found to fetch", "big.msi", "", "", kInstallFailure, "big.msi"},
      {"an altered package fetched", "big.msi", "altered.msi", "", kInstallFailure, "big.msi"},
      {"the download cancelled", "signed.msi", "big.msi", "cancel@50,yes", kCancelled, "signed.msi"},
      {"a verified package fetched", "big.msi", "signed.msi", "", 0, "signed.msi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_name);
    DownloadMachine machine;
    const std::string target = machine.temp_folder() + "/Tessaly20.msi";
    test_support::WriteFile(target, ProductPackages().Bytes(c.before));
    if (*c.served) machine.Serve("files/Tessaly20V.msi", c.served);
    test_support::Behaviour slow;
    slow.bytes_per_second = 1 << 20;
    if (std::string(c.served) == "big.msi") machine.server().SetBehaviour("/files/Tessaly20V.msi", slow);
    const test_support::ScopedEnv answers("WINHOST_ANSWERS", c.answers);
    setup::CTessalySetupRun run;
    EXPECT_EQ(RunStage(run, {"/s", machine.FilesUrl()}), c.expected);
    EXPECT_TRUE(test_support::ReadFile(target) == ProductPackages().Bytes(c.left));
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{"Tessaly20.msi"});
  }
}

/// A file: URL for a path, every byte but letters, digits, "-._~/" escaped.
std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Download locations given as folders, file: URLs or http URLs, and folders
// for the download, with blanks, quotes, percent signs, brackets and letters
// beyond ASCII (and a vertical bar in a location): the package is fetched
// from there into the folder named, and the progress dialog names the
// location as it was given.
TEST_F(DownloadStage, PathsWithUnusualCharactersWork) {
  const std::string folder_names[] = {"with blank", "quote's \"double\"", "50% [x] {y} (z)",
                                      "\xc3\xa9t\xc3\xa9 \xe5\x90\x8d", "bar | pipe"};
  enum class Kind { kFolder, kFileUrl, kHttpUrl };
  for (const std::string& folder_name : folder_names) {
    for (const Kind kind : {Kind::kFolder, Kind::kFileUrl, Kind::kHttpUrl}) {
      SCOPED_TRACE(folder_name + " as location kind " + std::to_string(static_cast<int>(kind)));
      const test_support::TempDir chosen;
      // A bar in the download folder is refused (below); elsewhere it is a letter.
      std::string download_folder = chosen / ("into " + folder_name);
      std::replace(download_folder.begin(), download_folder.end(), '|', '!');
      std::filesystem::create_directories(download_folder);
      DownloadMachine machine;
      machine.server().DecodePaths();
      machine.Serve("from " + folder_name + "/Tessaly20V.msi", "signed.msi");
      const std::string folder = machine.served_folder() + "/from " + folder_name + "/";
      const std::string location = kind == Kind::kFolder    ? folder
                                   : kind == Kind::kFileUrl ? FileUrl(folder)
                                                            : machine.server().Url("/from " + folder_name + "/");
      // Where the progress dialog says the package comes from: the folder
      // or file: URL as given, the host of an http URL.
      const std::string source = kind == Kind::kHttpUrl ? " from 127.0.0.1" : location;
      setup::CTessalySetupRun run;
      EXPECT_EQ(RunStage(run, {"/s", location, "/d", download_folder}), 0);
      const std::string target = download_folder + "/Tessaly20.msi";
      EXPECT_TRUE(test_support::ReadFile(target) == ProductPackages().Bytes("signed.msi"));
      bool named_source = false;
      for (const auto& row : Rows(machine.Boxes(), "progress"))
        named_source = named_source || (row.action == "Download" && EndsWith(row.text, source));
      EXPECT_TRUE(named_source) << source;
      EXPECT_EQ(Rows(machine.Boxes(), "messagebox").size(), 0u);
      EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
    }
  }
}

// The download package's actions split their data at ';' (and the
// verification's at '|'): a name, location or target holding one would
// fetch, write or verify another file than the one named, or none.  Such a
// run is refused before anything is written or fetched.
TEST_F(DownloadStage, SeparatorInANameLocationOrTargetIsRefused) {
  const struct {
    const char* case_name;
    bool in_location;  ///< else in the download folder
    const char* folder;
    const char16_t* product_name;
    const char* file = "";  ///< a package file name given with the location
  } cases[] = {
      {"semicolon in the location", true, "a;b", u""},
      {"semicolon in the package's file name", true, "a b", u"", "Tessa;ly20.msi"},
      {"semicolon in the download folder", false, "a;b", u""},
      {"bar in the download folder", false, "a|b", u""},
      {"semicolon in the product name", false, "a b", u"Tessaly; Pro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_name);
    const test_support::TempDir chosen;
    const std::string download_folder = chosen / c.folder;
    std::filesystem::create_directories(download_folder);
    // A file where the path is cut: it must not be overwritten.
    test_support::WriteFile(chosen / "a", "keep me");
    DownloadMachine machine;
    machine.Serve(std::string(c.folder) + "/Tessaly20V.msi", "signed.msi");
    const std::string location =
        c.in_location ? machine.served_folder() + "/" + c.folder + "/" + c.file : machine.FilesUrl();
    std::vector<std::string> words{"/s", location};
    if (!c.in_location) words.insert(words.end(), {"/d", download_folder});
    setup::CTessalySetupRun run;
    EXPECT_EQ(RunStage(run, words, c.product_name), kInvalidName);
    const auto boxes = machine.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "messagebox");
    EXPECT_EQ(boxes[0].style, 16);
    EXPECT_EQ(boxes[0].text, Narrow(setup::GetSystemErrorText(kInvalidName)));
    EXPECT_EQ(test_support::ReadFile(chosen / "a"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(download_folder + "/Tessaly20.msi"));
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
    EXPECT_EQ(machine.RequestedPaths(), std::vector<std::string>{});
  }
}

}  // namespace
