// The feature tests' product: built with wixl, then given what wixl cannot
// express (a component condition, Condition rows, a failing action)
// through the database layer.
#include "feature_product.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "msi/database.h"

namespace features_test {
namespace {

// The wixl source for the package. Each File Source is the relative path src/a to src/e, which
// BuildWithWixl resolves against the folder it is given, so those files must exist before the
// build. Core, Never and Reg belong to Main, Child to Sub, Extra to Optional at level 200, and
// Huge to Big at level 300.
const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Features' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='3A0E6C1B-55D2-4C9A-9E11-7F2B8C6D4E02'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Features'>
     <Component Id='Core' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F1'><File Id='a' Name='a.txt' Source='src/a'/></Component>
     <Component Id='Extra' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F2'><File Id='b' Name='b.txt' Source='src/b'/></Component>
     <Component Id='Never' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F3'><File Id='c' Name='c.txt' Source='src/c'/></Component>
     <Component Id='Child' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F4'><File Id='d' Name='d.txt' Source='src/d'/></Component>
     <Component Id='Huge' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F6'><File Id='e' Name='e.txt' Source='src/e'/></Component>
     <Component Id='Reg' Guid='6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F5'>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Features' Name='Reg' Type='string' Value='x' KeyPath='yes'/>
     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'>
   <ComponentRef Id='Core'/><ComponentRef Id='Never'/><ComponentRef Id='Reg'/>
   <Feature Id='Sub' Level='1'><ComponentRef Id='Child'/></Feature>
  </Feature>
  <Feature Id='Optional' Level='200'><ComponentRef Id='Extra'/></Feature>
  <Feature Id='Big' Level='300'><ComponentRef Id='Huge'/></Feature>
 </Product>
</Wix>
)";

}  // namespace

std::string BuildFeatureProduct(const test_support::TempDir& dir, const std::vector<std::string>& fail_when) {
  // The src folder must exist before the five source files are written into it.
  std::filesystem::create_directories(dir / "src");
  // Each source file holds its own one-letter name, for example src/b contains "b".
  for (const char* name : {"a", "b", "c", "d", "e"}) test_support::WriteFile(dir / ("src/" + std::string(name)), name);
  // An empty string from BuildWithWixl counts as success. EXPECT is used because ASSERT cannot
  // return from a function that returns a string, so the rest of the build still runs after a
  // failure.
  EXPECT_EQ(test_support::BuildWithWixl(dir.path(), "features", kWxs), "");
  const std::string package = dir / "features.msi";
  // The Component condition names a property that nothing sets, so Never's condition is false. The
  // Condition table is created in the same list before the two rows that fill it.
  EditPackage(package, {
      "UPDATE `Component` SET `Condition` = 'NOSUCHPROPERTY' WHERE `Component` = 'Never'",
      "CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) "
      "PRIMARY KEY `Feature_`, `Level`)",
      "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES ('Optional', 1, 'WANTEXTRA')",
      "INSERT INTO `Condition` (`Feature_`, `Level`, `Condition`) VALUES ('Main', 0, 'NOMAIN')",
  });
  // Each fail_when condition becomes a pair of rows, one in CustomAction and one in
  // InstallExecuteSequence. All of them are added in a second EditPackage call, after the first
  // call has reshaped the tables.
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < fail_when.size(); ++i) {
    // The action names are numbered by their position in fail_when: Fail0, Fail1, and so on.
    const std::string action = "'Fail" + std::to_string(i) + "'";
    // Custom action type 19 shows its Target text as an error and ends the installation with a
    // failure.
    failures.push_back("INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES (" + action +
                       ", 19, 'Stopped on purpose.')");
    // The condition goes between single quotes unchanged. The sequence numbers count up from 6500:
    // with fail_when {"FAILNOW", "X"}, Fail0 is at 6500 and Fail1 at 6501.
    failures.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (" + action +
                       ", '" + fail_when[i] + "', " + std::to_string(6500 + i) + ")");
  }
  EditPackage(package, failures);
  return package;
}

// This builds the path from the root by plain string concatenation; it does not check that the
// folder exists.
std::string InstallDir(const std::string& root) { return root + "/drive_c/Program Files (x86)/Features"; }

// Only the five file names the package installs are looked for. Any other file in the folder is
// ignored, and the set holds bare names, not paths.
std::set<std::string> InstalledFiles(const std::string& folder) {
  std::set<std::string> names;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    if (test_support::FileExists(folder + "/" + name)) names.insert(name);
  return names;
}

}  // namespace features_test
