// Runs that end badly: a setup or an installation killed part way, and two
// setups started at once.  Whatever happened, the machine stays truthful
// and a later run does the whole job.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "setup/setup_util.h"
#include "tests/setup/support/sample_product.h"
#include "tests/setup/support/setup_machine.h"

namespace {

namespace fs = std::filesystem;
using setup_machine::BackgroundSetup;
using setup_machine::SetupMachine;

constexpr std::uintmax_t kLargePayload = 24u << 20;

std::string ErrorText(std::uint32_t code) {
  return setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x80070000u | code)));
}

bool AnyEntry(const std::string& folder, const std::regex& name, std::uintmax_t at_least = 0) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (std::regex_match(entry.path().filename().string(), name) && fs::file_size(entry.path(), ignored) >= at_least &&
        !ignored)
      return true;
  }
  return false;
}

const std::regex kTemporaryDownloadPackage(R"(\{?[0-9A-F-]{36}\}?\.msi)");

/// Polls until `reached` holds while `process` runs; false when it ended
/// first or a minute went by.
bool WaitFor(BackgroundSetup& process, const std::function<bool()>& reached) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (reached()) return process.Running();
    if (!process.Running()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

/// Every product listed is whole: its files, its cached package.
void ExpectTruthfulProducts(const SetupMachine& machine) {
  for (auto product : machine.Products()) {
    SCOPED_TRACE(product["ProductCode"]);
    EXPECT_TRUE(fs::exists(product["LocalPackage"])) << product["LocalPackage"];
    EXPECT_EQ(test_support::ReadFile(product["InstallLocation"] + "/readme.txt"), sample_product::ReadmeText({}));
    std::error_code ignored;
    EXPECT_EQ(fs::file_size(product["InstallLocation"] + "/payload.bin", ignored), kLargePayload);
  }
}

/// A whole first install (or repair) of the large build, after whatever came before.
void ExpectALaterRunDoesTheWholeJob(SetupMachine& machine) {
  machine.server().SetBehaviour(SetupMachine::ServedPath(), {});
  machine.ForgetTranscript();
  const auto run = machine.RunSetup({});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(machine.SetupBoxes(), std::vector<std::string>{});
  const auto products = machine.Products();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].at("PackageCode"), setup_machine::PackageCodeOf("large"));
  ExpectTruthfulProducts(machine);
  EXPECT_TRUE(test_support::ReadFile(machine.ProgramFolder() + "/Setup/Tessaly20.msi") ==
              test_support::ReadFile(setup_machine::SignedBuild("large")));
  // What may stay of the killed run is what the platform leaves: the
  // temporary copy of the download package in the temporary folder.
  for (const std::string& entry : machine.TempEntries())
    EXPECT_TRUE(std::regex_match(entry, kTemporaryDownloadPackage)) << entry;
  // In the Setup folder, beside the package, at most the platform's
  // unfinished copy of it.
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(machine.ProgramFolder() + "/Setup", missing)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "Tessaly20.msi" || std::regex_match(name, std::regex(R"(Tessaly20\.msi\.~copy\d+)"))) << name;
  }
  for (const auto& entry : fs::directory_iterator(machine.root() + "/installer/rollback", missing))
    ADD_FAILURE() << "an installation's rollback stayed behind: " << entry.path();
}

TEST(SetupFaults, SetupKilledAtAnyStageLeavesAMachineALaterRunPutsRight) {
  const struct {
    const char* stage;
    bool installed_before;
    std::vector<std::string> options;
    bool throttled;
    bool installed_when_killed;
    std::function<bool(const SetupMachine&)> reached;
  } points[] = {
      {"download", false, {}, true, false,
       [](const SetupMachine& m) {
         return AnyEntry(m.temp_folder(), std::regex(R"(\.Tessaly20\.msi\..*\.part)"), 1u << 20);
       }},
      // The download is whole and the download package has not ended: its
      // signature is being checked.
      {"verification", false, {}, false, false,
       [](const SetupMachine& m) {
         return fs::exists(m.Downloaded()) && AnyEntry(m.temp_folder(), kTemporaryDownloadPackage);
       }},
      {"file installation", false, {}, false, false,
       [](const SetupMachine& m) { return fs::exists(m.ProgramFolder() + "/payload.bin"); }},
      // The download stage is over and an installation stages the files it
      // is about to put in place.
      {"file installation of a repair", true, {}, false, true,
       [](const SetupMachine& m) {
         std::error_code none;
         for (const auto& transaction : fs::directory_iterator(m.root() + "/installer/rollback", none))
           if (transaction.path().filename().string()[0] != '.' &&
               AnyEntry(transaction.path().string() + "/staging", std::regex(".*"), 1))
             return !AnyEntry(m.temp_folder(), kTemporaryDownloadPackage);
         return false;
       }},
      {"caching", false, {"/d", "<downloads>"}, false, true,
       [](const SetupMachine& m) { return fs::exists(m.ProgramFolder() + "/Setup"); }},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.stage);
    SetupMachine machine;
    test_support::TempDir downloads;
    machine.Serve("large");
    if (point.installed_before) ASSERT_EQ(machine.RunSetup({}).exit_code, 0);
    if (point.throttled) {
      test_support::Behaviour slow;
      slow.bytes_per_second = 4 << 20;
      machine.server().SetBehaviour(SetupMachine::ServedPath(), slow);
    }
    std::vector<std::string> options;
    for (const std::string& option : point.options) options.push_back(option == "<downloads>" ? downloads.path() : option);
    auto setup = machine.StartSetup(options);
    if (!WaitFor(*setup, [&] { return point.reached(machine); })) {
      ADD_FAILURE() << "the stage was not seen";
      continue;
    }
    setup->Kill();

    const auto products = machine.Products();
    EXPECT_EQ(products.size(), point.installed_when_killed ? 1u : 0u);
    ExpectTruthfulProducts(machine);
    ExpectALaterRunDoesTheWholeJob(machine);
  }
}

// The installation killed by itself, through the platform's own installer
// command: nothing of it stays installed, and the setup installs afresh.
TEST(SetupFaults, InstallationKilledPartWayLeavesNoHalfProduct) {
  SetupMachine machine;
  machine.Serve("large");
  BackgroundSetup installation(
      {test_support::BuildDir() + "/bin/winhost", "install", setup_machine::SignedBuild("large")}, machine.Environment());
  ASSERT_TRUE(WaitFor(installation, [&] { return fs::exists(machine.ProgramFolder() + "/payload.bin"); }));
  installation.Kill();
  EXPECT_EQ(machine.Products().size(), 0u);

  fs::create_directories(machine.desktop());
  machine.RunSetup({"/l"});
  const std::string log = machine.desktop() + "/Tessaly20.log";
  EXPECT_EQ(setup_machine::LoggedCommandLines(test_support::ReadFile(log)),
            std::vector<std::string>{" CABSOURCE=\"" + machine.FilesUrl() + "\""});
  ExpectALaterRunDoesTheWholeJob(machine);
}

// Two setups at once: one does the job, the other says that another
// installation is in progress, and neither spoils the other's files.  The
// first is held still at a stage while the second runs, then let go on.
TEST(SetupFaults, SecondSetupReportsTheFirstAndSpoilsNothing) {
  const struct {
    const char* first_at;
    std::function<bool(const SetupMachine&)> reached;  ///< empty: both start together
  } cases[] = {
      {"start", nullptr},
      {"its download",
       [](const SetupMachine& m) { return AnyEntry(m.temp_folder(), std::regex(R"(\.Tessaly20\.msi\..*\.part)"), 1); }},
      {"its file installation", [](const SetupMachine& m) { return fs::exists(m.ProgramFolder() + "/payload.bin"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_at);
    SetupMachine machine;
    machine.Serve("large");
    test_support::Behaviour slow;
    slow.bytes_per_second = 16 << 20;
    machine.server().SetBehaviour(SetupMachine::ServedPath(), slow);
    const std::string transcripts[] = {machine.root() + "/one.jsonl", machine.root() + "/two.jsonl"};
    auto first = machine.StartSetup({}, "", transcripts[0]);
    if (c.reached) {
      if (!WaitFor(*first, [&] { return c.reached(machine); })) {
        ADD_FAILURE() << "the stage was not seen";
        continue;
      }
      first->Freeze();
      EXPECT_EQ(machine.StartSetup({}, "", transcripts[1])->Wait(), 0);
      first->Thaw();
    } else {
      EXPECT_EQ(machine.StartSetup({}, "", transcripts[1])->Wait(), 0);
    }
    EXPECT_EQ(first->Wait(), 0);

    std::vector<std::vector<std::string>> boxes;
    for (const std::string& transcript : transcripts) {
      boxes.emplace_back();
      for (const auto& entry : setup_test::ReadTranscript(transcript))
        if (entry.kind == "messagebox") boxes.back().push_back(entry.text);
    }
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, (std::vector<std::vector<std::string>>{{}, {ErrorText(1618)}}));
    const auto products = machine.Products();
    ASSERT_EQ(products.size(), 1u);
    ExpectTruthfulProducts(machine);
    EXPECT_TRUE(test_support::ReadFile(machine.ProgramFolder() + "/Setup/Tessaly20.msi") ==
                test_support::ReadFile(setup_machine::SignedBuild("large")));
    EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  }
}

}  // namespace
