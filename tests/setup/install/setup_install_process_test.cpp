// The whole run as a user meets it: build/bin/setup fetches a signed build
// of the product from a web server on 127.0.0.1 and installs it; each
// scenario is checked in the transcript, the installer log, `winhost
// products` and the files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "setup/setup_util.h"
#include "tests/setup/support/sample_product.h"
#include "tests/setup/support/setup_machine.h"

namespace {

namespace fs = std::filesystem;
using setup_machine::SetupMachine;

constexpr char kRemovalPrompt[] =
    "A different version of Tessaly 2.0 is already installed.  It must be removed before this version can be "
    "installed.  Do you want to uninstall it now?";
constexpr char kRepair[] = "REINSTALL=ALL REINSTALLMODE=vamus";
constexpr char kNoInstallation[] = "(none)";

std::string ErrorText(std::uint32_t code) {
  return setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x80070000u | code)));
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

/// The names of the dialogs shown, in order.
std::vector<std::string> Dialogs(const std::vector<setup_test::TranscriptEntry>& transcript) {
  std::vector<std::string> names;
  for (const auto& entry : transcript)
    if (entry.kind == "dialog") names.push_back(entry.name);
    else if (entry.kind == "messagebox") names.push_back("box");
  return names;
}

struct Scenario {
  const char* name;
  const char* installed_before;  ///< build installed by an earlier run of the setup, "" none
  const char* served;
  std::vector<std::string> options;  ///< "<downloads>" stands for a folder of the test's
  const char* answers;
  // What the run must leave:
  const char* options_given;            ///< the product's options before CABSOURCE, or kNoInstallation
  std::vector<std::string> setup_boxes;  ///< texts of the setup's own boxes
  const char* installed_after;           ///< "" none
  const char* assignment;                ///< "1" per machine, "0" per user
  bool setup_copy;                       ///< the installed build kept in <InstallLocation>\Setup
  bool download_left;
};

TEST(SetupInstallProcess, WholeRunsLeaveWhatTheUserExpects) {
  const std::string prompt = kRemovalPrompt;
  const Scenario scenarios[] = {
      {"first install", "", "first", {}, "", "", {}, "first", "1", true, false},
      {"first install, download kept", "", "first", {"/d", "<downloads>"}, "", "", {}, "first", "1", true, true},
      {"per-user product", "", "per_user", {}, "", "", {}, "per_user", "0", true, false},
      {"no install location", "", "no_location", {}, "", "", {}, "no_location", "1", false, true},
      {"restart asked", "", "restart", {}, "", "", {}, "restart", "1", true, false},
      {"installation fails", "", "fails", {}, "", "", {}, "", "", false, true},
      {"installation cancelled", "", "first", {}, "cancel", "", {}, "", "", false, true},
      {"same build again", "first", "first", {}, "", kRepair, {}, "first", "1", true, false},
      {"other build, no", "first", "second", {}, "no", kNoInstallation, {prompt}, "first", "1", true, false},
      {"other build, no, kept", "first", "second", {"/d", "<downloads>"}, "no", kNoInstallation, {prompt}, "first",
       "1", true, true},
      {"other build, yes", "first", "second", {}, "yes", "", {prompt}, "second", "1", true, false},
      {"removal leaves it installed", "ignores_removal", "second", {}, "yes", kNoInstallation,
       {prompt, ErrorText(1638)}, "ignores_removal", "1", true, false},
      {"administrative", "", "first", {"/a"}, "", "ACTION=ADMIN", {}, "", "", false, true},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    SetupMachine machine;
    test_support::TempDir downloads;
    if (*s.installed_before) {
      machine.Serve(s.installed_before);
      const auto earlier = machine.RunSetup({});
      ASSERT_EQ(machine.Products().size(), 1u) << earlier.output;
      machine.ForgetTranscript();
    }
    machine.Serve(s.served);
    fs::create_directories(machine.desktop());
    const std::string log = machine.desktop() + "/Tessaly20.log";
    std::vector<std::string> arguments{"/l"};
    for (const std::string& option : s.options) arguments.push_back(option == "<downloads>" ? downloads.path() : option);
    const auto run = machine.RunSetup(arguments, s.answers);
    EXPECT_EQ(run.exit_code, 0) << run.output;

    EXPECT_EQ(machine.SetupBoxes(), s.setup_boxes);
    const auto command_lines = setup_machine::LoggedCommandLines(test_support::ReadFile(log));
    if (std::string(s.options_given) == kNoInstallation)
      EXPECT_FALSE(fs::exists(log)) << "no product installation was expected";
    else
      EXPECT_EQ(command_lines, std::vector<std::string>{std::string(s.options_given) + " CABSOURCE=\"" +
                                                        machine.FilesUrl() + "\""});

    const auto products = machine.Products();
    if (!*s.installed_after) {
      EXPECT_TRUE(products.empty());
    } else {
      ASSERT_EQ(products.size(), 1u);
      auto product = products[0];
      EXPECT_EQ(product["ProductCode"], sample_product::kProductCode);
      EXPECT_EQ(product["PackageCode"], setup_machine::PackageCodeOf(s.installed_after));
      EXPECT_EQ(product["AssignmentType"], s.assignment);
      const auto sources = setup_test::JsonStrings(product["Sources"]);
      EXPECT_TRUE(Contains(sources, "Tessaly20.msi")) << product["Sources"];
      const std::string setup_folder = fs::path(product["InstallLocation"] + "/Setup").lexically_normal().string();
      EXPECT_EQ(!product["InstallLocation"].empty() && Contains(sources, setup_folder), s.setup_copy)
          << product["Sources"];
      if (s.setup_copy) {
        EXPECT_TRUE(test_support::ReadFile(setup_folder + "/Tessaly20.msi") ==
                    test_support::ReadFile(setup_machine::SignedBuild(s.installed_after)));
      } else {
        EXPECT_FALSE(fs::exists(setup_folder));
      }
    }

    // The download is where the user asked for it, or in the temporary
    // folder; nothing else of the run stays there.
    const bool kept_folder = std::find(s.options.begin(), s.options.end(), "/d") != s.options.end();
    const std::string downloaded = kept_folder ? downloads / "Tessaly20.msi" : machine.Downloaded();
    EXPECT_EQ(fs::exists(downloaded), s.download_left);
    if (s.download_left) {
      EXPECT_TRUE(test_support::ReadFile(downloaded) == test_support::ReadFile(setup_machine::SignedBuild(s.served)));
    }
    const bool left_in_temp = s.download_left && !kept_folder;
    EXPECT_EQ(machine.TempEntries(), left_in_temp ? std::vector<std::string>{"Tessaly20.msi"} : std::vector<std::string>{});
  }
}

// Removing the other build runs without its dialogs (basic UI); the new
// build then meets the user as in a first install.
TEST(SetupInstallProcess, RemovalOfTheOtherBuildShowsNoDialogs) {
  SetupMachine machine;
  machine.Serve("first");
  machine.RunSetup({});
  machine.ForgetTranscript();
  machine.Serve("second");
  machine.RunSetup({}, "yes");
  EXPECT_EQ(Dialogs(machine.Transcript()), (std::vector<std::string>{"ProgressDlg", "box", "WelcomeDlg"}));
  EXPECT_EQ(test_support::ReadFile(machine.ProgramFolder() + "/readme.txt"),
            sample_product::ReadmeText({.version = "2.0.7.110"}));
}

TEST(SetupInstallProcess, AdministrativeInstallMakesAnImageAndTouchesNoProduct) {
  SetupMachine machine;
  machine.Serve("first");
  machine.RunSetup({"/a"});
  EXPECT_EQ(test_support::ReadFile(machine.root() + "/drive_c/Tessaly/readme.txt"), sample_product::ReadmeText({}));
  EXPECT_FALSE(fs::exists(machine.ProgramFolder()));
  EXPECT_FALSE(fs::exists(machine.root() + "/drive_c/windows/Installer")) << "nothing cached";
}

// The log goes where the option puts it, is verbose, and records the
// product's installation only (the download package never logs).  Paths
// are relative to the folder the setup starts in: a word that begins with
// '/' is an option.
TEST(SetupInstallProcess, LogOptionPlacesAVerboseLogOfTheProductInstallation) {
  const struct {
    std::vector<std::string> words;
    std::string log;  ///< "<desktop>/..." or relative to the starting folder
  } cases[] = {
      {{"/l"}, "<desktop>/Tessaly20.log"},
      {{"/l", "*"}, "<desktop>/Tessaly20.log"},
      {{"/l", "my"}, "<desktop>/my.log"},
      {{"/l", "my.txt"}, "<desktop>/my.txt"},
      {{"/l", "logs"}, "logs/Tessaly20.log"},
      {{"/l", "logs\\named.txt"}, "logs/named.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    SetupMachine machine;
    test_support::TempDir start;
    fs::create_directories(machine.desktop());
    fs::create_directories(start / "logs");
    machine.Serve("first");
    const auto run = machine.RunSetup(c.words, "", start.path());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string desktop_marker = "<desktop>/";
    const bool on_desktop = c.log.rfind(desktop_marker, 0) == 0;
    const std::string path =
        on_desktop ? machine.desktop() + "/" + c.log.substr(desktop_marker.size()) : start / c.log;
    const std::string log = test_support::ReadFile(path);
    EXPECT_EQ(setup_machine::LoggedCommandLines(log),
              std::vector<std::string>{" CABSOURCE=\"" + machine.FilesUrl() + "\""});
    EXPECT_NE(log.find("Action start "), std::string::npos);
    EXPECT_NE(log.find("Property(S): ProductCode = " + std::string(sample_product::kProductCode)), std::string::npos);
    EXPECT_EQ(log.find("DOWNLOADPATH"), std::string::npos) << "the download package logged";
    // No other log anywhere the option might have put one.
    std::size_t logs = 0;
    for (const std::string& folder : {machine.desktop(), start.path(), start / "logs"})
      for (const auto& entry : fs::directory_iterator(folder)) logs += entry.is_regular_file();
    EXPECT_EQ(logs, 1u);
  }
}

}  // namespace
