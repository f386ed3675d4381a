// The install stage over the real engine: sample builds of the product as
// the download stage leaves them, the scripted user interface, the
// installer log and `winhost products`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "common/hresult.h"
#include "package/msi_package.h"
#include "setup/resource_ids.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/sample_product.h"
#include "tests/setup/support/setup_test_support.h"
#include "win/kernel.h"
#include "win/msi.h"

namespace {

namespace fs = std::filesystem;
using sample_product::OnRemoval;
using setup_test::Narrow;
using setup_test::Wide;

// The caption SetupBoxes uses to tell the setup's own boxes from the installer's; Run sets the
// title from IDS_TITLE and the product name, so the two must agree or every box check comes up
// empty.
constexpr char kTitle[] = "Setup Tessaly 2.0";
// Default download location handed to every Run; the tests expect it quoted after CABSOURCE on the
// logged command line and unquoted in the property dump.
constexpr char kLocation[] = "http://127.0.0.1:8080/files/";
// The named mutex SetupLockAfterRemovalIsWaitedFor creates to hold the setup lock as another setup
// would; that test only passes while this name is the one the install stage waits on.
constexpr char16_t kSetupLock[] = u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";

// The sample builds, made once for the whole program.
class Builds {
 public:
  // A function-local static makes the builds once, on first use, and keeps them and their folder
  // until the program exits.
  static Builds& Instance() {
    static Builds builds;
    return builds;
  }
  // Throws std::out_of_range for a name the constructor did not make.
  static const std::string& Path(const std::string& name) { return Instance().paths_.at(name); }
  // Reads the package code from the built file on each call, so tests compare installed products
  // with the real build rather than a copied literal.
  static std::string PackageCode(const std::string& name) {
    return Narrow(CMsiPackage(Wide(Path(name)).c_str()).PackageCode);
  }

 private:
  // A failed build does not stop the program: EXPECT_EQ records it against whichever test first
  // called Instance(), and paths_ still gets an entry for that name.
  Builds() {
    const auto make = [&](const std::string& name, sample_product::Build build) {
      std::string error;
      paths_[name] = sample_product::Make(folder_.path(), name + ".msi", build, &error);
      EXPECT_EQ(error, "") << name;
    };
    make("first", {});
    // "second" differs from "first" only in version, so the removal tests see another build of the
    // same product code.
    make("second", {.version = "2.0.7.110"});
    make("per_user", {.per_user = true});
    make("no_location", {.records_install_location = false});
    make("restart", {.asks_restart = true});
    make("fails", {.fails = true});
    make("refuses_removal", {.on_removal = OnRemoval::Fails});
    make("ignores_removal", {.on_removal = OnRemoval::Ignored});
  }
  // Declared before paths_, so the folder exists when the constructor fills paths_, and every
  // built file lives as long as the singleton.
  test_support::TempDir folder_;
  std::map<std::string, std::string> paths_;
};

// Replaces the folder's permissions with owner-only access (0700); this applies to every folder
// made here, including the one given as XDG_RUNTIME_DIR.
std::string MakeFolder(const std::string& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  return path;
}

// One machine with its own setup lock, temporary folder and downloads, on
// which the install stage runs as after a successful download stage.
class Scene {
 public:
  // Members are built in declaration order, not list order: builds_, machine_, scratch_, runtime_,
  // temp_, downloads_, so scratch_ exists before the folders inside it are made and the builds are
  // made before TMPDIR points into it.
  Scene()
      : builds_(Builds::Instance()),  // before TMPDIR changes: the builds outlive every scene
        runtime_("XDG_RUNTIME_DIR", MakeFolder(scratch_ / "run")),
        temp_("TMPDIR", MakeFolder(scratch_ / "temp")),
        downloads_(MakeFolder(scratch_ / "downloads")) {}

  /// The build where the download stage leaves it.
  std::string Download(const std::string& build) {
    // overwrite_existing lets one scene download a second build over the first, as the repair and
    // removal tests do.
    fs::copy_file(Builds::Path(build), Downloaded(), fs::copy_options::overwrite_existing);
    return Downloaded();
  }
  // The same file name whichever build was copied, so a later Download replaces the earlier one.
  std::string Downloaded() const { return downloads_ + "/Tessaly20.msi"; }

  // Builds a fresh CTessalySetupRun for each call and starts it at InstallProduct, with the fields
  // the download stage would have filled; flags carry options such as SETUP_KEEP_DOWNLOAD or
  // SETUP_ADMIN_INSTALL.
  win::HRESULT Run(std::uint32_t flags, const std::string& answers = "", const std::string& location = kLocation) {
    // The answer queue reloads when the variable's text changes: leading
    // blanks, which the queue trims, make each run's text new.
    answers_.reset();
    // reset() destroys the previous variable before the new one is set; with answer "yes", runs 1,
    // 2 and 3 set " yes", "  yes" and "   yes".
    answers_.emplace("WINHOST_ANSWERS", std::string(++runs_, ' ') + answers);
    // The download stage's installation, which has no log, leaves logging off.
    win::MsiEnableLogW(win::INSTALLLOGMODE_USER, nullptr, win::INSTALLLOGATTRIBUTES_APPEND);
    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    // Same resource and product name as kTitle, so the setup's boxes carry the caption SetupBoxes
    // filters on.
    run.Title = setup::FormatResourceString(setup::IDS_TITLE, {run.ProductName});
    run.Flags = flags;
    run.DownloadPath = Wide(location);
    // The stage deletes, keeps or moves this file, and the tests then check whether Downloaded()
    // still exists.
    run.DownloadTarget = Wide(Downloaded());
    // Every run appends to the same install.log; a test that removes it before a Run can take a
    // missing file to mean no product installation ran.
    run.LogFile = Wide(LogPath());
    return run.InstallProduct();
  }

  std::string LogPath() const { return scratch_ / "install.log"; }
  std::string Log() const { return test_support::ReadFile(LogPath()); }
  /// The log's record of the command line the installation was given.
  std::string CommandLine() const {
    const std::string log = Log();
    const std::string marker = "Command line ==> ";
    // Only the first marker counts. A log line "Command line ==>  CABSOURCE=..." yields "
    // CABSOURCE=...", with its leading space, which is why plain-install expectations begin with a
    // space.
    const auto at = log.find(marker);
    // A sentinel that EXPECT_EQ can compare when no installation wrote to the log.
    if (at == std::string::npos) return "(no installation)";
    // If the marker's line has no newline, find returns npos, the length wraps to a huge value and
    // substr takes the rest of the log.
    return log.substr(at + marker.size(), log.find('\n', at) - at - marker.size());
  }

  /// Boxes of the setup itself (the installer captions its own otherwise).
  std::vector<setup_test::TranscriptEntry> SetupBoxes() const {
    std::vector<setup_test::TranscriptEntry> boxes;
    // Keeps, in transcript order, only message boxes whose caption equals kTitle; dialogs and the
    // installer's own boxes are dropped.
    for (const auto& entry : machine_.Boxes())
      if (entry.kind == "messagebox" && entry.caption == kTitle) boxes.push_back(entry);
    return boxes;
  }
  // Every entry, dialogs included, so a test can check that the first one is the product's
  // WelcomeDlg.
  std::vector<setup_test::TranscriptEntry> Transcript() const { return machine_.Boxes(); }
  std::string DriveC(const std::string& path) const { return machine_.root() + "/drive_c/" + path; }
  const std::string& Root() const { return machine_.root(); }

 private:
  // Held only so that the builds are made before the environment changes below.
  Builds& builds_;
  setup_test::ScratchMachine machine_;
  test_support::TempDir scratch_;
  test_support::ScopedEnv runtime_;
  test_support::ScopedEnv temp_;
  std::string downloads_;
  // Optional so that each Run can replace the variable; runs_ counts the calls that set the blank
  // padding.
  std::optional<test_support::ScopedEnv> answers_;
  int runs_ = 0;
};

// The text a box is expected to show for a Win32 code, wrapped with HRESULT_FROM_WIN32 and
// formatted by the setup's own GetSystemErrorText.
std::string ErrorText(win::DWORD code) {
  return Narrow(setup::GetSystemErrorText(common::HRESULT_FROM_WIN32(code)));
}

// Formatted with the product name and an empty second argument, then compared exactly with the
// first box's text.
std::string RemovalPrompt() {
  return Narrow(setup::FormatResourceString(setup::IDS_REMOVE_PROMPT, {u"Tessaly 2.0", u""}));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(InstallStage, FirstInstallRegistersKeepsACopyAndDeletesTheDownload) {
  const struct {
    const char* build;
    std::uint32_t flags;
    const char* assignment;
    bool setup_copy;
    bool download_stays;
  } cases[] = {
      {"first", 0, "1", true, false},
      {"per_user", 0, "0", true, false},
      {"first", setup::SETUP_KEEP_DOWNLOAD, "1", true, true},
      {"no_location", 0, "1", false, true},
      {"restart", 0, "1", true, false},  // 3010: no box, cached as after success
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " flags " + std::to_string(c.flags));
    Scene scene;
    // Read before Run, because a successful run may delete the download.
    const std::string downloaded = test_support::ReadFile(scene.Download(c.build));
    EXPECT_EQ(scene.Run(c.flags), 0);

    EXPECT_EQ(scene.CommandLine(), std::string(" CABSOURCE=") + Quoted(kLocation));
    EXPECT_NE(scene.Log().find("Property(S): CABSOURCE = " + std::string(kLocation)), std::string::npos);
    EXPECT_TRUE(scene.SetupBoxes().empty());
    const auto transcript = scene.Transcript();
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript[0].name, "WelcomeDlg");  // the product's own full UI

    const auto products = setup_test::InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    auto product = products[0];
    EXPECT_EQ(product["ProductCode"], sample_product::kProductCode);
    EXPECT_EQ(product["PackageCode"], Builds::PackageCode(c.build));
    EXPECT_EQ(product["AssignmentType"], c.assignment);
    const std::string location = product["InstallLocation"];
    // Only the build that records no location leaves InstallLocation empty, and only then is there
    // no Setup copy.
    EXPECT_EQ(location.empty(), !c.setup_copy);
    const std::vector<std::string> sources = setup_test::JsonStrings(product["Sources"]);
    // Normalized so it matches the form the Sources list uses.
    const std::string setup_folder = fs::path(location + "/Setup").lexically_normal().string();
    if (c.setup_copy) {
      EXPECT_EQ(test_support::ReadFile(setup_folder + "/Tessaly20.msi"), downloaded);
      EXPECT_NE(std::find(sources.begin(), sources.end(), setup_folder), sources.end()) << product["Sources"];
    }
    // The bare package name is among the sources in every case, with or without a Setup copy.
    EXPECT_NE(std::find(sources.begin(), sources.end(), "Tessaly20.msi"), sources.end()) << product["Sources"];
    EXPECT_EQ(test_support::FileExists(scene.Downloaded()), c.download_stays);
  }
}

TEST(InstallStage, SameBuildIsRepairedWithoutAQuestion) {
  Scene scene;
  scene.Download("first");
  ASSERT_EQ(scene.Run(0), 0);
  const auto installed = setup_test::InstalledProducts();
  ASSERT_EQ(installed.size(), 1u);
  const std::string readme = installed[0].at("InstallLocation") + "/readme.txt";
  // Removing a file lets the repair show its effect: the readme must come back.
  fs::remove(readme);

  scene.Download("first");
  EXPECT_EQ(scene.Run(0), 0);
  // A same-build run puts the repair properties before CABSOURCE and asks nothing.
  EXPECT_EQ(scene.CommandLine(), std::string("REINSTALL=ALL REINSTALLMODE=vamus CABSOURCE=") + Quoted(kLocation));
  EXPECT_TRUE(scene.SetupBoxes().empty());
  EXPECT_EQ(test_support::ReadFile(readme), sample_product::ReadmeText({}));
  EXPECT_EQ(setup_test::InstalledProducts().size(), 1u);
  EXPECT_FALSE(test_support::FileExists(scene.Downloaded()));
}

// A product installed from a package of another name is repaired from a
// package of that name: the download takes it, in its own folder.
TEST(InstallStage, DownloadTakesTheInstalledProductsPackageName) {
  for (const bool name_taken_by_a_folder : {false, true}) {
    SCOPED_TRACE(name_taken_by_a_folder);
    Scene scene;
    test_support::TempDir original;
    fs::copy_file(Builds::Path("first"), original / "Recorded.msi");
    // Installed straight through winhost from a package named Recorded.msi, so the product records
    // that package name.
    const auto installed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "install", original / "Recorded.msi"});
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    const std::string recorded = fs::path(scene.Downloaded()).parent_path() / "Recorded.msi";
    // A folder in the way of the name the download must be renamed to.
    if (name_taken_by_a_folder) fs::create_directory(recorded);

    const std::string downloaded = test_support::ReadFile(scene.Download("first"));
    const win::HRESULT result = scene.Run(0);
    const auto boxes = scene.SetupBoxes();
    const auto products = setup_test::InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    if (name_taken_by_a_folder) {
      // Failing to rename gives a negative HRESULT; the single box shows that result's text, and
      // the download and the log stay untouched.
      EXPECT_LT(result, 0);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, Narrow(setup::GetSystemErrorText(result)));
      EXPECT_EQ(boxes[0].style, 0x10);
      EXPECT_EQ(test_support::ReadFile(scene.Downloaded()), downloaded);  // left where it was
      EXPECT_EQ(scene.CommandLine(), "(no installation)");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(scene.CommandLine(), std::string("REINSTALL=ALL REINSTALLMODE=vamus CABSOURCE=") + Quoted(kLocation));
      // On success the download, renamed to the recorded name, is cached in the Setup folder, and
      // neither the download nor the renamed file is left beside it.
      EXPECT_EQ(test_support::ReadFile(products[0].at("InstallLocation") + "/Setup/Recorded.msi"), downloaded);
      EXPECT_FALSE(test_support::FileExists(scene.Downloaded()));
      EXPECT_FALSE(test_support::FileExists(recorded));
    }
  }
}

TEST(InstallStage, DifferentBuildIsRemovedOnlyWithConsent) {
  const struct {
    const char* installed;
    const char* answer;
    std::uint32_t flags;
    win::HRESULT result;
    win::DWORD error_box;  // the setup's error box, 0 for none
    const char* build_afterwards;
    bool download_stays;
  } cases[] = {
      {"first", "no", 0, static_cast<win::HRESULT>(0x80070642), 0, "first", false},
      {"first", "no", setup::SETUP_KEEP_DOWNLOAD, static_cast<win::HRESULT>(0x80070642), 0, "first", true},
      {"first", "yes", 0, 0, 0, "second", false},
      {"refuses_removal", "yes", 0, static_cast<win::HRESULT>(0x80070643), 1603, "refuses_removal", false},
      {"ignores_removal", "yes", 0, static_cast<win::HRESULT>(0x80070666), 1638, "ignores_removal", false},
      {"ignores_removal", "yes", setup::SETUP_KEEP_DOWNLOAD, static_cast<win::HRESULT>(0x80070666), 1638,
       "ignores_removal", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " answer '" + c.answer + "' flags " + std::to_string(c.flags));
    Scene scene;
    scene.Download(c.installed);
    ASSERT_EQ(scene.Run(0), 0);

    scene.Download("second");
    // Removing the log after the first install lets a missing file show that no product
    // installation followed the prompt.
    fs::remove(scene.LogPath());
    EXPECT_EQ(scene.Run(c.flags, c.answer), c.result);

    const auto boxes = scene.SetupBoxes();
    // The removal prompt always comes first; a second box appears only when the case names an
    // error code.
    ASSERT_EQ(boxes.size(), c.error_box ? 2u : 1u);
    EXPECT_EQ(boxes[0].text, RemovalPrompt());
    EXPECT_EQ(boxes[0].style, 0x24);
    if (c.error_box) {
      EXPECT_EQ(boxes[1].text, ErrorText(c.error_box));
      EXPECT_EQ(boxes[1].style, 0x10);
    }
    const auto products = setup_test::InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].at("PackageCode"), Builds::PackageCode(c.build_afterwards));
    if (c.result == 0) {
      EXPECT_EQ(scene.CommandLine(), std::string(" CABSOURCE=") + Quoted(kLocation));
      EXPECT_EQ(test_support::ReadFile(products[0].at("InstallLocation") + "/readme.txt"),
                sample_product::ReadmeText({.version = "2.0.7.110"}));
    } else {
      EXPECT_FALSE(test_support::FileExists(scene.LogPath())) << "no product installation was expected";
    }
    EXPECT_EQ(test_support::FileExists(scene.Downloaded()), c.download_stays);
  }
}

// After removing the other build the stage waits a few seconds for another
// setup to let go of the setup lock; one that keeps it stops the run.
TEST(InstallStage, SetupLockAfterRemovalIsWaitedFor) {
  for (const bool released_in_time : {true, false}) {
    SCOPED_TRACE(released_in_time);
    Scene scene;
    scene.Download("first");
    ASSERT_EQ(scene.Run(0), 0);
    scene.Download("second");

    // Created before the run, so the stage finds the lock taken when it finishes removing the old
    // build.
    win::HANDLE lock = win::CreateMutexW(nullptr, win::FALSE, kSetupLock);
    ASSERT_NE(lock, nullptr);
    std::thread release;
    if (released_in_time)
      release = std::thread([lock] {
        // 1.5 s, within the few seconds the stage waits according to the comment above this test.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        win::CloseHandle(lock);
      });
    const win::HRESULT result = scene.Run(0, "yes");
    // Either path closes the handle before the checks, so the next scene never inherits a held
    // lock.
    if (release.joinable()) release.join();
    else win::CloseHandle(lock);

    const auto products = setup_test::InstalledProducts();
    const auto boxes = scene.SetupBoxes();
    if (released_in_time) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(products.size(), 1u);
      EXPECT_EQ(products[0].at("PackageCode"), Builds::PackageCode("second"));
      EXPECT_EQ(boxes.size(), 1u);
    } else {
      EXPECT_EQ(result, static_cast<win::HRESULT>(0x80070652));
      EXPECT_TRUE(products.empty());  // the old build is gone, the new one not installed
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, ErrorText(1618));
      EXPECT_FALSE(test_support::FileExists(scene.Downloaded()));
    }
  }
}

TEST(InstallStage, FailedOrCancelledInstallationLeavesTheDownloadAndSaysNothing) {
  const struct {
    const char* build;
    const char* answers;
  } cases[] = {{"fails", ""}, {"first", "cancel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    Scene scene;
    const std::string downloaded = test_support::ReadFile(scene.Download(c.build));
    // Both a failing build and a cancelled run return 1 from InstallProduct and show no setup box.
    EXPECT_EQ(scene.Run(0, c.answers), 1);
    EXPECT_TRUE(scene.SetupBoxes().empty());
    EXPECT_TRUE(setup_test::InstalledProducts().empty());
    EXPECT_EQ(test_support::ReadFile(scene.Downloaded()), downloaded);
    EXPECT_FALSE(fs::exists(scene.DriveC(sample_product::kProgramFolder)));
  }
}

// An installation the installer turns away because another one runs has
// shown the user nothing: the setup says why, and keeps the download.
TEST(InstallStage, InstallationTurnedAwayByAnotherOneSaysWhy) {
  Scene scene;
  const std::string downloaded = test_support::ReadFile(scene.Download("first"));
  fs::create_directories(scene.Root() + "/installer");
  // The installer's own lock, held as another installation holds it.
  const int other = open((scene.Root() + "/installer/execute.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  // Without LOCK_NB this call would block, but the file was just created, so the lock is taken at
  // once and held until close below.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const win::HRESULT result = scene.Run(0);
  // Closing the descriptor releases the flock, so the next test starts with the installer lock
  // free.
  close(other);

  EXPECT_EQ(result, 1);
  const auto boxes = scene.SetupBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ErrorText(1618));
  EXPECT_EQ(boxes[0].style, 0x10);
  EXPECT_TRUE(setup_test::InstalledProducts().empty());
  EXPECT_EQ(test_support::ReadFile(scene.Downloaded()), downloaded);
}

TEST(InstallStage, AdministrativeInstallMakesAnImageAndRegistersNothing) {
  Scene scene;
  scene.Download("first");
  EXPECT_EQ(scene.Run(setup::SETUP_ADMIN_INSTALL), 0);
  // An administrative run passes ACTION=ADMIN before CABSOURCE.
  EXPECT_EQ(scene.CommandLine(), std::string("ACTION=ADMIN CABSOURCE=") + Quoted(kLocation));
  EXPECT_EQ(test_support::ReadFile(scene.DriveC("Tessaly/readme.txt")), sample_product::ReadmeText({}));
  EXPECT_TRUE(setup_test::InstalledProducts().empty());
  EXPECT_TRUE(scene.SetupBoxes().empty());
  EXPECT_TRUE(test_support::FileExists(scene.Downloaded()));  // nothing cached, nothing deleted
  EXPECT_FALSE(fs::exists(scene.DriveC(sample_product::kProgramFolder)));

  // With the same build installed the image is made with the repair options.
  scene.Download("first");
  // A normal install first, so the next administrative run finds the same build already installed.
  ASSERT_EQ(scene.Run(0), 0);
  scene.Download("first");
  EXPECT_EQ(scene.Run(setup::SETUP_ADMIN_INSTALL), 0);
  EXPECT_EQ(scene.CommandLine(),
            std::string("REINSTALL=ALL REINSTALLMODE=vamus ACTION=ADMIN CABSOURCE=") + Quoted(kLocation));
}

// A double quote in the download location stays part of CABSOURCE instead of
// ending it and passing the rest as further properties.
TEST(InstallStage, QuoteInTheLocationStaysInsideCabSource) {
  Scene scene;
  scene.Download("first");
  // The quote and the text after it imitate an extra property; the log line must carry the whole
  // string up to the newline.
  const std::string location = "/srv/files\" ACTION=\"ADMIN/";
  EXPECT_EQ(scene.Run(0, "", location), 0);
  EXPECT_NE(scene.Log().find("Property(S): CABSOURCE = " + location + "\n"), std::string::npos) << scene.Log();
  const auto products = setup_test::InstalledProducts();
  ASSERT_EQ(products.size(), 1u);  // installed, not an administrative image
}

}  // namespace
