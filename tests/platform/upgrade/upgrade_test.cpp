// Major upgrades: a newer build of a product family removes the installed
// older one through its cached package, an older build is refused while a
// newer one is installed, and products of another scope are left alone.
// The products carry a shortcut, which comes and goes with its component,
// and an action only a first installation runs (NOT Installed).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "product_fixture.h"
#include "registry/products.h"
#include "support/test_support.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
namespace property = registry::product_property;
using common::FromUtf8;
using common::ToUtf8;

// Template whose @VERSION@ and @SCOPE@ are filled in by Build. The fixed UpgradeCode makes every
// build one family, while Id='*' gives each build its own product code. MarkFirstRun sets
// FIRST_RUN only while Installed is unset, which the log checks rely on.
const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Upgrade Family' Language='1033' Version='@VERSION@' Manufacturer='Tessaly Tests'
          UpgradeCode='7C2E1B0A-44D3-4E9B-8A21-5F3C9D8E7B02'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='@SCOPE@'/>
  <MajorUpgrade DowngradeErrorMessage='A newer build of [ProductName] is already installed.'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
  <CustomAction Id='MarkFirstRun' Property='FIRST_RUN' Value='yes'/>
  <InstallExecuteSequence>
   <Custom Action='MarkFirstRun' After='CostFinalize'>NOT Installed</Custom>
  </InstallExecuteSequence>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Upgrade Family'>
     <Component Id='Main' Guid='3B0A9C1D-2E4F-4A6B-9C8D-7E6F5A4B3C21'>
      <File Id='readme' Name='readme.txt' Source='readme.txt' KeyPath='yes'/>
      <Shortcut Id='start' Directory='ProgramMenuFolder' Name='Upgrade Family' Advertise='no'
                Target='[INSTALLDIR]readme.txt' Arguments='--show' Description='Read me'/>
     </Component>
    </Directory>
   </Directory>
   <Directory Id='ProgramMenuFolder'/>
  </Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='Main'/></Feature>
 </Product>
</Wix>
)";

class UpgradeTest : public ::testing::Test {
 protected:
  // root_ and ui_ are built after dir_, so the machine path lies inside the temp folder. Script
  // mode keeps installs from waiting for answers.
  UpgradeTest() : root_("WINHOST_ROOT", dir_.path() + "/machine"), ui_("WINHOST_UI", "script") {}

  // Builds the family's product of `version` in its own folder.
  std::string Build(const std::string& version, const std::string& scope = "perMachine") {
    // Version and scope both go into the folder name, so two builds never share one.
    // FailedUpgradeBringsTheEarlierProductBack reads "1.0.0-perMachine/product.msi" by this name.
    const std::string folder = dir_ / (version + "-" + scope);
    std::filesystem::create_directories(folder);
    std::string wxs = kWxs;
    // 9 and 7 are the lengths of "@VERSION@" and "@SCOPE@". Each appears once in kWxs, so
    // replacing the first occurrence fills it.
    wxs.replace(wxs.find("@VERSION@"), 9, version);
    wxs.replace(wxs.find("@SCOPE@"), 7, scope);
    test_support::WriteFile(folder + "/readme.txt", "build " + version + "\n");
    // EXPECT rather than ASSERT, because Build returns a value. A failed build still returns the
    // path, and the install that follows fails.
    EXPECT_EQ(test_support::BuildWithWixl(folder, "product", wxs), "");
    // An error action right after InstallFiles, run when FAILIT is set.
    files_test::EditPackage(folder + "/product.msi",
                            {"INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) "
                             "VALUES ('FailOnRequest', 19, 'Stopped on purpose.')",
                             "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                             "VALUES ('FailOnRequest', 'FAILIT', 4001)"});
    return folder + "/product.msi";
  }

  // Logging is on only for this call, and log_ is reassigned each time, so it always holds the
  // latest install's log for searches and failure messages.
  unsigned Install(const std::string& package, const std::string& command_line = "") {
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    const std::string log = dir_ / "install.log";
    win::MsiEnableLogW(0x1C4F, FromUtf8(log).c_str(), 0);
    const unsigned result = win::MsiInstallProductW(FromUtf8(package).c_str(), FromUtf8(command_line).c_str());
    // Turned off so calls made outside Install, such as MsiConfigureProductW, do not write to this
    // log.
    win::MsiEnableLogW(0, nullptr, 0);
    log_ = test_support::ReadFile(log);
    return result;
  }

  // A nonzero result records a failure but still returns whatever was read.
  std::vector<registry::Product> Products() const {
    std::vector<registry::Product> products;
    EXPECT_EQ(registry::ReadProducts(&products), 0u);
    return products;
  }

  // ProgramFilesFolder maps to "Program Files (x86)" under the machine's drive_c. Each readme
  // names its build, so the content shows which version's files are present.
  std::string InstalledReadme() const {
    return test_support::ReadFile(dir_ / "machine/drive_c/Program Files (x86)/Upgrade Family/readme.txt");
  }

  // The scope's profile folder is passed in; perMachine shortcuts land under ProgramData.
  std::string Shortcut(const std::string& scope_folder) const {
    return dir_ / ("machine/drive_c/" + scope_folder + "/Microsoft/Windows/Start Menu/Programs/Upgrade Family.lnk");
  }
  std::string MachineShortcut() const { return Shortcut("ProgramData"); }

  test_support::TempDir dir_;
  test_support::ScopedEnv root_;
  test_support::ScopedEnv ui_;
  std::string log_;
};

TEST_F(UpgradeTest, NewerBuildReplacesTheInstalledOne) {
  const std::string old_build = Build("1.0.0");
  const std::string new_build = Build("1.1.0");
  ASSERT_EQ(Install(old_build), 0u) << log_;
  const std::vector<registry::Product> before = Products();
  ASSERT_EQ(before.size(), 1u);
  const std::string old_cache = ToUtf8(before[0].Property(property::kLocalPackage));
  ASSERT_TRUE(test_support::FileExists(old_cache));

  // The upgrade must register the new product once, log a successful removal of the old product
  // code, and delete the old cached package.
  ASSERT_EQ(Install(new_build), 0u) << log_;
  // RegisterProduct and PublishProduct both register: the product once.
  std::size_t registrations = 0;
  // Each search restarts one past the previous hit, so every occurrence is counted once.
  for (std::size_t at = log_.find("registered; package cached as"); at != std::string::npos;
       at = log_.find("registered; package cached as", at + 1))
    ++registrations;
  EXPECT_EQ(registrations, 1u) << log_;
  EXPECT_NE(log_.find("Removing the earlier product " + ToUtf8(before[0].product_code) + " succeeded."),
            std::string::npos)
      << log_;
  const std::vector<registry::Product> after = Products();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after[0].product_code, before[0].product_code);
  EXPECT_EQ(ToUtf8(after[0].Property(property::kVersionString)), "1.1.0");
  // The upgrade code is reported in braces, although the template has none.
  EXPECT_EQ(ToUtf8(after[0].Property(property::kUpgradeCode)), "{7C2E1B0A-44D3-4E9B-8A21-5F3C9D8E7B02}");
  win::WCHAR date[16] = {};
  win::DWORD size = 16;
  ASSERT_EQ(win::MsiGetProductInfoW(after[0].product_code.c_str(), u"InstallDate", date, &size), 0u);
  // On success size is the value's length without the terminator.
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(test_support::FileExists(old_cache));
  EXPECT_EQ(InstalledReadme(), "build 1.1.0\n");
  EXPECT_TRUE(test_support::FileExists(MachineShortcut()));
}

// The earlier product's removal is part of the upgrade: when the newer
// build fails after its files, the earlier one is back as it was.
TEST_F(UpgradeTest, FailedUpgradeBringsTheEarlierProductBack) {
  ASSERT_EQ(Install(Build("1.0.0")), 0u) << log_;
  const std::vector<registry::Product> before = Products();
  ASSERT_EQ(before.size(), 1u);
  const std::string old_cache = ToUtf8(before[0].Property(property::kLocalPackage));
  // The shortcut's content is saved, so the rolled-back one can be compared byte for byte.
  const std::string shortcut = test_support::ReadFile(MachineShortcut());

  // FailOnRequest runs after the earlier product's removal has logged success. The install returns
  // 1603, and the old product's registration, cached package, files and shortcut must all be as
  // before.
  EXPECT_EQ(Install(Build("1.1.0"), "FAILIT=1"), 1603u);
  EXPECT_NE(log_.find("Removing the earlier product " + ToUtf8(before[0].product_code) + " succeeded."),
            std::string::npos)
      << log_;
  const std::vector<registry::Product> after = Products();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].product_code, before[0].product_code);
  EXPECT_EQ(ToUtf8(after[0].Property(property::kVersionString)), "1.0.0");
  EXPECT_EQ(test_support::ReadFile(old_cache), test_support::ReadFile(dir_ / "1.0.0-perMachine/product.msi"));
  EXPECT_EQ(InstalledReadme(), "build 1.0.0\n");
  EXPECT_EQ(test_support::ReadFile(MachineShortcut()), shortcut);
  // A rollback folder may remain, but only if it is empty.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "machine/installer/rollback") &&
               !std::filesystem::is_empty(dir_ / "machine/installer/rollback"));
}

TEST_F(UpgradeTest, OlderBuildIsRefusedWhileANewerOneIsInstalled) {
  ASSERT_EQ(Install(Build("2.0.0")), 0u) << log_;
  // [ProductName] in DowngradeErrorMessage is resolved before the message reaches the log, and
  // 2.0.0 stays installed.
  EXPECT_EQ(Install(Build("1.5.0")), 1603u);
  EXPECT_NE(log_.find("A newer build of Upgrade Family is already installed."), std::string::npos) << log_;
  const std::vector<registry::Product> products = Products();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ToUtf8(products[0].Property(property::kVersionString)), "2.0.0");
  EXPECT_EQ(InstalledReadme(), "build 2.0.0\n");
}

TEST_F(UpgradeTest, ProductOfAnotherScopeIsLeftAlone) {
  // Installing the perUser build and then the perMachine build removes nothing and leaves both
  // products registered.
  ASSERT_EQ(Install(Build("1.0.0", "perUser")), 0u) << log_;
  ASSERT_EQ(Install(Build("1.1.0", "perMachine")), 0u) << log_;
  EXPECT_EQ(log_.find("Removing the earlier product"), std::string::npos) << log_;
  EXPECT_EQ(Products().size(), 2u);
}

TEST_F(UpgradeTest, ShortcutFollowsItsComponent) {
  const std::string package = Build("1.0.0");
  ASSERT_EQ(Install(package), 0u) << log_;
  const std::string shortcut = test_support::ReadFile(MachineShortcut());
  // The shortcut is written as key=value lines. Target is the readme's full host path, and
  // Arguments and Description come from the Shortcut element.
  EXPECT_NE(shortcut.find("Target=" + (dir_ / "machine/drive_c/Program Files (x86)/Upgrade Family/readme.txt")),
            std::string::npos)
      << shortcut;
  EXPECT_NE(shortcut.find("Arguments=--show\n"), std::string::npos) << shortcut;
  EXPECT_NE(shortcut.find("Description=Read me\n"), std::string::npos) << shortcut;
  EXPECT_NE(log_.find("Property(S): FIRST_RUN = yes"), std::string::npos) << log_;
  // A first install logs FIRST_RUN and ProductState -1.
  EXPECT_NE(log_.find("Property(S): ProductState = -1"), std::string::npos) << log_;

  // A repair puts a deleted shortcut back, and the package sees itself installed.
  std::filesystem::remove(MachineShortcut());
  // A repair skips MarkFirstRun, so FIRST_RUN must not appear in the log at all, and ProductState
  // becomes 5.
  ASSERT_EQ(Install(package, "REINSTALL=ALL REINSTALLMODE=vamus"), 0u) << log_;
  EXPECT_TRUE(test_support::FileExists(MachineShortcut()));
  EXPECT_EQ(log_.find("FIRST_RUN"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Property(S): ProductState = 5"), std::string::npos) << log_;
  // An existing shortcut is rewritten only when the mode has s.
  for (const auto& [mode, rewritten] : {std::pair{"omu", false}, std::pair{"omus", true}}) {
    test_support::WriteFile(MachineShortcut(), "changed by the user\n");
    ASSERT_EQ(Install(package, std::string("REINSTALL=ALL REINSTALLMODE=") + mode), 0u) << log_;
    EXPECT_EQ(test_support::ReadFile(MachineShortcut()) == shortcut, rewritten) << mode;
  }

  // Removal takes it away.
  const std::vector<registry::Product> products = Products();
  ASSERT_EQ(products.size(), 1u);
  // Set again because MsiConfigureProductW does not go through Install.
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
  ASSERT_EQ(win::MsiConfigureProductW(products[0].product_code.c_str(), 0, win::INSTALLSTATE_ABSENT), 0u);
  EXPECT_FALSE(test_support::FileExists(MachineShortcut()));
  EXPECT_TRUE(Products().empty());
  // The emptied install folder goes too, though the package has no folder
  // rows (and so no RemoveFolders step); Program Files stays.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "machine/drive_c/Program Files (x86)/Upgrade Family"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "machine/drive_c/Program Files (x86)"));
}

}  // namespace
