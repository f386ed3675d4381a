// Sample Tessaly product builds: wixl makes the package, msibuild adds what
// wixl cannot express (the welcome dialog, the failing action).
#include "tests/setup/support/sample_product.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "tests/support/test_support.h"

namespace sample_product {
namespace {

namespace fs = std::filesystem;

// Builds the WiX source. Version and scope go into attributes, and three optional pieces are
// spliced in: the REBOOT property, an action copying INSTALLDIR into ARPINSTALLLOCATION, and a
// payload file. Source paths are relative to the work folder where Make writes readme.txt and
// payload.bin.
std::string Wxs(const Build& build) {
  std::string extra_property, extra_action, extra_file;
  if (build.records_install_location) {
    // Sequenced by number: wixl puts an After= action at the sequence's end.
    extra_action =
        "  <CustomAction Id='RecordInstallLocation' Property='ARPINSTALLLOCATION' Value='[INSTALLDIR]'/>\n"
        "  <InstallExecuteSequence><Custom Action='RecordInstallLocation' Sequence='1001'/></InstallExecuteSequence>\n";
  }
  if (build.asks_restart) extra_property = "  <Property Id='REBOOT' Value='Force'/>\n";
  if (build.payload_bytes > 0)
    extra_file = "      <File Id='payload' Name='payload.bin' Source='payload.bin'/>\n";
  return std::string(R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id=')") + kProductCode + "' Name='" + kProductName + "' Language='1033' Version='" + build.version +
         R"(' Manufacturer='Marrowby Software Inc.' UpgradeCode='{0D9E8F7A-6B5C-4D3E-2F1A-0B9C8D7E6F5A}'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope=')" +
         (build.per_user ? "perUser" : "perMachine") + R"('/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
)" + extra_property + extra_action +
         R"(  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Tessaly'>
     <Component Id='Main' Guid='{1B2C3D4E-5F6A-4B7C-8D9E-0F1A2B3C4D5E}'>
      <File Id='readme' Name='readme.txt' Source='readme.txt' KeyPath='yes'/>
)" + extra_file + R"(     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='Main'/></Feature>
 </Product>
</Wix>
)";
}

// A first installation at the full UI level starts with a welcome dialog
// whose Cancel button ends the installation as the user's choice (1602).
const std::vector<std::string> kWelcomeDialog = {
    "CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, "
    "`Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, "
    "`Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)",
    "CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, "
    "`X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, "
    "`Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(255) LOCALIZABLE "
    "PRIMARY KEY `Dialog_`, `Control`)",
    "CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, "
    "`Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT "
    "PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)",
    "INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, "
    "`Control_First`, `Control_Default`, `Control_Cancel`) "
    "VALUES ('WelcomeDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Install', 'Install', 'Cancel')",
    "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`, `Control_Next`) "
    "VALUES ('WelcomeDlg', 'Intro', 'Text', 20, 20, 330, 40, 3, 'Setup will install [ProductName] on this computer.', '')",
    "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`, `Control_Next`) "
    "VALUES ('WelcomeDlg', 'Install', 'PushButton', 236, 243, 56, 17, 3, '&Install', 'Cancel')",
    "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`, `Control_Next`) "
    "VALUES ('WelcomeDlg', 'Cancel', 'PushButton', 304, 243, 56, 17, 3, 'Cancel', 'Install')",
    "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) "
    "VALUES ('WelcomeDlg', 'Install', 'EndDialog', 'Return', '1', 1)",
    "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) "
    "VALUES ('WelcomeDlg', 'Cancel', 'EndDialog', 'Exit', '1', 1)",
    "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('WelcomeDlg', 'NOT Installed', 1050)",
};

// Added by Edits only when build.fails; placed at 4001 in the execute sequence.
const std::vector<std::string> kFailingAction = {
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) "
    "VALUES ('StopOnPurpose', 19, 'This sample build of [ProductName] stops its installation on purpose.')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('StopOnPurpose', 4001)",
};

// Runs only when REMOVE is set; placed at 1450 in the execute sequence.
const std::vector<std::string> kFailingRemoval = {
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) "
    "VALUES ('RefuseRemoval', 19, 'This sample build of [ProductName] refuses to be removed.')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RefuseRemoval', 'REMOVE', 1450)",
};

// Deletes REMOVE before costing: the removal ends successfully with nothing removed.
const std::vector<std::string> kIgnoredRemoval = {
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('IgnoreRemoval', 51, 'REMOVE', '[NOTHING]')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('IgnoreRemoval', 'REMOVE', 990)",
};

// The welcome-dialog statements always come first and create their own tables before inserting
// into them. The other lists only insert rows and may be combined, e.g. fails together with a
// removal choice.
std::vector<std::string> Edits(const Build& build) {
  std::vector<std::string> statements = kWelcomeDialog;
  const auto add = [&](const std::vector<std::string>& more) {
    statements.insert(statements.end(), more.begin(), more.end());
  };
  if (build.fails) add(kFailingAction);
  if (build.on_removal == OnRemoval::Fails) add(kFailingRemoval);
  if (build.on_removal == OnRemoval::Ignored) add(kIgnoredRemoval);
  return statements;
}

// Seeded with the byte count, so a given size always yields the same bytes. Data is written in 64
// KiB blocks (8192 words of 8 bytes) with the last block cut short: 100000 bytes gives 65536 then
// 34464.
void WriteRandomFile(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(bytes);
  std::vector<std::uint64_t> block(1 << 13);
  for (std::size_t written = 0; written < bytes;) {
    for (auto& word : block) word = random();
    const std::size_t chunk = std::min(bytes - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(chunk));
    written += chunk;
  }
}

}  // namespace

// Readme content depends only on the version, so a built package's version can be recognised from
// its readme.
std::string ReadmeText(const Build& build) { return "Tessaly build " + build.version + "\n"; }

// The hidden work folder sits inside the target folder, and its name depends on file_name. wixl
// makes product.msi there, and msibuild applies Edits. On success the package is renamed to
// folder/file_name. The work folder is removed on both success and failure. *error gets the
// failure text, or an empty string on success; the return value is the path, or empty on failure.
std::string Make(const std::string& folder, const std::string& file_name, const Build& build, std::string* error) {
  // wixl reads the sources relative to the folder it runs in.
  const std::string work = folder + "/." + file_name + ".sources";
  fs::create_directories(work);
  test_support::WriteFile(work + "/readme.txt", ReadmeText(build));
  if (build.payload_bytes > 0) WriteRandomFile(work + "/payload.bin", build.payload_bytes);

  // An empty result means wixl succeeded; any other text is the failure carried to the caller.
  std::string failure = test_support::BuildWithWixl(work, "product", Wxs(build));
  if (failure.empty()) {
    std::vector<std::string> argv{"/usr/bin/msibuild", work + "/product.msi"};
    // Each SQL statement is a separate "-q" argument, applied in list order, so table creation
    // precedes its inserts.
    for (const std::string& sql : Edits(build)) argv.insert(argv.end(), {"-q", sql});
    const test_support::ProcessResult edited = test_support::Run(argv);
    if (edited.exit_code != 0) failure = "msibuild: " + edited.output;
  }
  const std::string path = folder + "/" + file_name;
  // The error_code overloads keep filesystem failures from throwing here.
  std::error_code ignored;
  if (failure.empty()) fs::rename(work + "/product.msi", path, ignored);
  fs::remove_all(work, ignored);
  if (error) *error = failure;
  return failure.empty() ? path : std::string();
}

}  // namespace sample_product
