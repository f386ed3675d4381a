// build/download_package/download.msi run by the installer engine as
// `winhost install` runs a package, with the properties the setup would
// write: which actions run, what the package sets, and what it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/setup/download_stage/download_fixture.h"

namespace {

using download_test::DownloadMachine;
using download_test::ProductPackages;

/// One run of the download package: its exit code, its verbose log and the
/// execute sequence's properties at the end.
struct PackageRun {
  int exit_code = -1;
  std::string log;
  std::map<std::string, std::string> properties;
  /// The property's value at the end; "<absent>" when it was not set.
  std::string Property(const std::string& name) const {
    const auto found = properties.find(name);
    return found == properties.end() ? "<absent>" : found->second;
  }
  bool Skipped(const std::string& action) const {
    return log.find("Skipping action: " + action + " (condition is false)") != std::string::npos;
  }
};

PackageRun Install(const DownloadMachine& machine, const std::vector<std::string>& properties) {
  // Beside the served files, so that the temporary folder holds only what the package leaves.
  const std::string log = machine.served_folder() + "/install.log";
  std::vector<std::string> argv{test_support::BuildDir() + "/bin/winhost", "install", "--log", log,
                                test_support::BuildDir() + "/download_package/download.msi"};
  argv.insert(argv.end(), properties.begin(), properties.end());
  PackageRun run;
  run.exit_code = test_support::Run(argv, machine.Environment()).exit_code;
  run.log = test_support::ReadFile(log);
  std::filesystem::remove(log);
  const std::string marker = "Property(S): ";
  for (std::size_t at = run.log.find(marker); at != std::string::npos; at = run.log.find(marker, at + 1)) {
    const std::size_t equals = run.log.find(" = ", at);
    const std::size_t end = run.log.find('\n', at);
    if (equals == std::string::npos || equals > end) continue;
    std::string value = run.log.substr(equals + 3, end - equals - 3);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    run.properties[run.log.substr(at + marker.size(), equals - at - marker.size())] = value;
  }
  return run;
}

class DownloadPackageInstall : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ProductPackages().error, ""); }
};

// Every run: a per-user installation that registers nothing, and the two
// deferred registrations of the script engine skipped by their conditions,
// since this machine has no script engine library to register.
void ExpectNothingRegistered(const DownloadMachine& machine, const PackageRun& run) {
  EXPECT_TRUE(run.Skipped("RegisterJScript_x86.AC41D5C3_EABA_4DCA_AC73_380E60977893"));
  EXPECT_TRUE(run.Skipped("RegisterJScript_x64.AC41D5C3_EABA_4DCA_AC73_380E60977893"));
  EXPECT_EQ(run.Property("ALLUSERS"), "0");
  const auto products = test_support::Run({test_support::BuildDir() + "/bin/winhost", "products"}, machine.Environment());
  EXPECT_EQ(products.exit_code, 0);
  EXPECT_EQ(products.output, "");
}

TEST_F(DownloadPackageInstall, CandidatesAreTriedInOrderUntilOneIsFound) {
  DownloadMachine machine;
  machine.Serve("src/Second.msi", "signed.msi");
  machine.Serve("src/Third.msi", "unsigned.msi");
  const std::string target = machine.temp_folder() + "/Product.msi";
  const auto run = Install(machine, {"DOWNLOADNAME=Tessaly 2.0", "DOWNLOADPATH=" + machine.served_folder() + "/src/",
                                     "DOWNLOADFILE_1=First.msi", "DOWNLOADFILE_2=Second.msi", "DOWNLOADFILE_3=Third.msi",
                                     "DOWNLOADTARGET=" + target});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(run.Property("DOWNLOADFILE"), "Second.msi");
  EXPECT_EQ(run.Property("ProductName"), "Tessaly 2.0");
  EXPECT_EQ(run.Property("VerifiedSubject"), "Tessaly Test Publisher");
  EXPECT_TRUE(run.Skipped("LocateFile3"));
  EXPECT_TRUE(run.Skipped("LocateFile4"));
  EXPECT_TRUE(run.Skipped("DownloadData"));
  EXPECT_TRUE(test_support::ReadFile(target) == ProductPackages().Bytes("signed.msi"));
  ExpectNothingRegistered(machine, run);
}

TEST_F(DownloadPackageInstall, AGivenFileNameSkipsTheSearch) {
  DownloadMachine machine;
  machine.Serve("src/Tessaly20.msi", "signed.msi");
  machine.Serve("src/Candidate.msi", "unsigned.msi");
  const std::string target = machine.temp_folder() + "/Product.msi";
  const auto run = Install(machine, {"DOWNLOADPATH=" + machine.served_folder() + "/src/", "DOWNLOADFILE=Tessaly20.msi",
                                     "DOWNLOADFILE_1=Candidate.msi", "DOWNLOADTARGET=" + target});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  for (const char* action : {"LocateData1", "LocateFile1", "LocateFile2", "LocateFile4"}) EXPECT_TRUE(run.Skipped(action)) << action;
  // Without DOWNLOADNAME the product keeps its name of one blank.
  EXPECT_TRUE(run.Skipped("SetProductName"));
  EXPECT_EQ(run.Property("ProductName"), " ");
  EXPECT_TRUE(test_support::ReadFile(target) == ProductPackages().Bytes("signed.msi"));
  ExpectNothingRegistered(machine, run);
}

TEST_F(DownloadPackageInstall, WithoutTargetTheDownloadChoosesOneInTheTemporaryFolder) {
  DownloadMachine machine;
  machine.Serve("src/Tessaly20V.msi", "signed.msi");
  const auto run = Install(machine, {"DOWNLOADPATH=" + machine.served_folder() + "/src/", "DOWNLOADFILE_1=Tessaly20V.msi"});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_TRUE(run.Skipped("DownloadTarget"));
  const std::string chosen = machine.temp_folder() + "/Tessaly20V.msi";
  EXPECT_EQ(run.Property("DOWNLOADTARGET"), chosen);
  EXPECT_TRUE(test_support::ReadFile(chosen) == ProductPackages().Bytes("signed.msi"));
  ExpectNothingRegistered(machine, run);
}

// Nothing is found, so nothing is downloaded; the verification of the
// target decides: it fails on a missing file and passes on a signed one
// that is already there.
TEST_F(DownloadPackageInstall, NoCandidateFoundVerifiesWhatLiesAtTheTarget) {
  for (const bool signed_file_there : {false, true}) {
    SCOPED_TRACE(signed_file_there);
    DownloadMachine machine;
    const std::string target = machine.temp_folder() + "/Product.msi";
    if (signed_file_there) test_support::WriteFile(target, ProductPackages().Bytes("signed.msi"));
    const auto run = Install(machine, {"DOWNLOADPATH=" + machine.served_folder() + "/nothing/",
                                       "DOWNLOADFILE_1=A.msi", "DOWNLOADFILE_2=B.msi", "DOWNLOADTARGET=" + target});
    EXPECT_EQ(run.exit_code, signed_file_there ? 0 : 67) << run.log;  // 1603 in a process status
    EXPECT_EQ(run.Property("DOWNLOADFILE"), "<absent>");
    EXPECT_TRUE(run.Skipped("Download"));
    ExpectNothingRegistered(machine, run);
  }
}

TEST_F(DownloadPackageInstall, RemovalSkipsTheSearchForTheScriptEngine) {
  DownloadMachine machine;
  machine.Serve("src/Tessaly20V.msi", "signed.msi");
  const auto run = Install(machine, {"REMOVE=ALL", "DOWNLOADPATH=" + machine.served_folder() + "/src/",
                                     "DOWNLOADFILE_1=Tessaly20V.msi", "DOWNLOADTARGET=" + machine.temp_folder() + "/P.msi"});
  EXPECT_EQ(run.exit_code, 0) << run.log;
  EXPECT_TRUE(run.Skipped("AppSearch"));
  ExpectNothingRegistered(machine, run);
}

}  // namespace
