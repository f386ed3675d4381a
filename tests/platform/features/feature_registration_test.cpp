// What an installation records of its product's features, components and
// user; gone on removal and after a failed installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "feature_product.h"
#include "registry/products.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
namespace property = registry::product_property;
using common::FromUtf8;
using common::ToUtf8;

// Members are initialized in declaration order, so root_ and source_ exist before the ScopedEnv
// members read root_.path(). The constructor body runs after all of them, so the package is built
// with the environment already set.
class FeatureRegistrationTest : public ::testing::Test {
 protected:
  // The default fail_when is {"FAILNOW"}, so an installation fails only when its command line sets
  // FAILNOW.
  FeatureRegistrationTest() { package_ = features_test::BuildFeatureProduct(source_); }

  unsigned Install(const std::string& command_line) {
    // The UI level is set before every installation, so no run stops at a dialog.
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    // This returns the Windows Installer result code. The tests expect 0 for success and 1603 for
    // an installation that failed.
    return win::MsiInstallProductW(FromUtf8(package_).c_str(), FromUtf8(command_line).c_str());
  }
  // Exactly one product must be registered. EXPECT is used because the function returns a value;
  // the nullopt return lets callers stop with ASSERT_TRUE.
  std::optional<registry::Product> Only() const {
    std::vector<registry::Product> products;
    EXPECT_EQ(registry::ReadProducts(&products), 0u);
    EXPECT_EQ(products.size(), 1u);
    if (products.size() != 1) return std::nullopt;
    return products[0];
  }
  // This renders "name=state" pairs, separated by spaces, in the order ReadProducts gives them.
  // The expected strings use the installer's state values: 2 means absent and 3 means local.
  static std::string Features(const registry::Product& product) {
    std::string text;
    for (const auto& feature : product.features)
      text += (text.empty() ? "" : " ") + ToUtf8(feature.name) + "=" + std::to_string(feature.state);
    return text;
  }
  // The map is keyed by component GUID, so the comparison does not depend on the order of the
  // records.
  static std::map<std::string, std::string> KeyPaths(const registry::Product& product) {
    std::map<std::string, std::string> paths;
    for (const auto& component : product.components) paths[ToUtf8(component.guid)] = ToUtf8(component.key_path);
    return paths;
  }
  // Any nonzero result gives "(error)". That covers an unknown product, an unknown property, or a
  // value longer than the 260-character buffer.
  static std::string Info(const std::u16string& code, const char16_t* name) {
    char16_t buffer[260] = u"";
    win::DWORD size = 260;
    if (win::MsiGetProductInfoW(code.c_str(), name, buffer, &size) != 0) return "(error)";
    return ToUtf8(buffer);
  }

  test_support::TempDir root_;
  test_support::TempDir source_;
  test_support::ScopedEnv root_env_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv arch_env_{"WINHOST_ARCH", "amd64"};
  test_support::ScopedEnv ui_env_{"WINHOST_UI", "script"};
  std::string package_;
};

// WANTEXTRA raises Optional to level 1 through the Condition row, so Optional is installed. Big
// stays absent because its level 300 is above the install level.
TEST_F(FeatureRegistrationTest, InstallationRecordsFeaturesComponentsAndUser) {
  ASSERT_EQ(Install("ALLUSERS=1 WANTEXTRA=1 USERNAME=\"Ann Smith\" COMPANYNAME=\"Tessaly Tests\""), 0u);
  const auto product = Only();
  ASSERT_TRUE(product);
  EXPECT_EQ(Features(*product), "Big=2 Main=3 Optional=3 Sub=3");
  const std::string folder = features_test::InstallDir(root_.path()) + "/";
  // Never's component has no key path because its condition is false, and Huge's has none because
  // Big is absent. The Reg component records a registry key path instead of a file path.
  const std::map<std::string, std::string> expected{
      {"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F1}", folder + "a.txt"},
      {"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F2}", folder + "b.txt"},
      {"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F4}", folder + "d.txt"},
      {"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F5}", "02:\\Software\\Tessaly Tests\\Features\\Reg"},
  };
  EXPECT_EQ(KeyPaths(*product), expected);
  EXPECT_EQ(Info(product->product_code, u"RegOwner"), "Ann Smith");
  EXPECT_EQ(Info(product->product_code, u"RegCompany"), "Tessaly Tests");

  // `winhost products --details` shows them in the product's object.
  const auto listed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "products", "--details"},
                                        {"WINHOST_ROOT=" + root_.path()});
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  // The product's details must list RegOwner, then RegCompany, then a Features array that begins
  // with Big and then Main.
  EXPECT_NE(listed.output.find("\"RegOwner\":\"Ann Smith\",\"RegCompany\":\"Tessaly Tests\",\"Features\":["
                               "{\"Feature\":\"Big\",\"State\":2},{\"Feature\":\"Main\",\"State\":3}"),
            std::string::npos)
      << listed.output;
}

TEST_F(FeatureRegistrationTest, RecordsDecidedBeforeTheProductIsRegisteredAreWrittenOnceItIs) {
  // Without PublishFeatures nothing after RegisterProduct asks for records:
  // what ProcessComponents, UnpublishFeatures and RegisterUser decided is
  // written at the end of the script.
  features_test::EditPackage(package_, {"DELETE FROM `InstallExecuteSequence` WHERE `Action` = 'PublishFeatures'"});
  ASSERT_EQ(Install("ALLUSERS=1 USERNAME=Ann"), 0u);
  const auto product = Only();
  ASSERT_TRUE(product);
  // Without WANTEXTRA, Optional stays at level 200 and is absent. The three key paths are those of
  // Core, Child and Reg.
  EXPECT_EQ(Features(*product), "Big=2 Main=3 Optional=2 Sub=3");
  EXPECT_EQ(KeyPaths(*product).size(), 3u);
  EXPECT_EQ(Info(product->product_code, u"RegOwner"), "Ann");
}

TEST_F(FeatureRegistrationTest, RemovingAFeatureKeepsTheProductWithTheRest) {
  ASSERT_EQ(Install("ALLUSERS=1 USERNAME=Ann"), 0u);
  ASSERT_EQ(Install("ALLUSERS=1 REMOVE=Sub"), 0u);
  const auto product = Only();
  ASSERT_TRUE(product);
  // Sub becomes absent, and the key path of its Child component goes with it. Core and Reg are
  // left.
  EXPECT_EQ(Features(*product), "Big=2 Main=3 Optional=2 Sub=2");
  EXPECT_EQ(KeyPaths(*product).count("{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F4}"), 0u);
  EXPECT_EQ(KeyPaths(*product).size(), 2u);
  // INSTALLSTATE_DEFAULT means the product is still installed.
  EXPECT_EQ(win::MsiQueryProductStateW(product->product_code.c_str()), win::INSTALLSTATE_DEFAULT);
  EXPECT_EQ(Info(product->product_code, u"RegOwner"), "Ann");  // not named again: kept
}

TEST_F(FeatureRegistrationTest, RecordsGoWithTheProduct) {
  using Remove = std::function<int(const std::u16string&)>;
  // The same install and removal checks run once for each way of removing the product.
  // SCOPED_TRACE names the way in any failure.
  const std::pair<const char*, Remove> removals[] = {
      {"MsiConfigureProductW",
       [](const std::u16string& code) {
         // Install level 0 with INSTALLSTATE_ABSENT asks for the whole product to be removed. The
         // result is cast to int so both removals share one signature with the exit code of the
         // winhost command.
         return static_cast<int>(win::MsiConfigureProductW(code.c_str(), 0, win::INSTALLSTATE_ABSENT));
       }},
      {"winhost uninstall",
       [](const std::u16string& code) {
         return test_support::Run({test_support::BuildDir() + "/bin/winhost", "uninstall", ToUtf8(code)}).exit_code;
       }},
  };
  for (const auto& [how, remove] : removals) {
    SCOPED_TRACE(how);
    // Every round installs into the same root, so each round depends on the previous removal
    // having left no product behind.
    ASSERT_EQ(Install("ALLUSERS=1 USERNAME=Ann"), 0u);
    const auto product = Only();
    ASSERT_TRUE(product);
    ASSERT_EQ(remove(product->product_code), 0);
    std::vector<registry::Product> products;
    ASSERT_EQ(registry::ReadProducts(&products), 0u);
    EXPECT_TRUE(products.empty());
    // Once the product is unregistered, MsiGetProductInfoW fails, which Info turns into "(error)".
    EXPECT_EQ(Info(product->product_code, u"RegOwner"), "(error)");
    EXPECT_EQ(features_test::InstalledFiles(features_test::InstallDir(root_.path())), std::set<std::string>{});
  }
}

// FAILNOW=1 meets the condition of the one failing action, Fail0, and the installation ends with
// 1603.
TEST_F(FeatureRegistrationTest, FailedInstallationsLeaveTheRecordsAsTheyWere) {
  // A first installation that fails leaves nothing.
  EXPECT_EQ(Install("ALLUSERS=1 USERNAME=Ann FAILNOW=1"), 1603u);
  std::vector<registry::Product> products;
  ASSERT_EQ(registry::ReadProducts(&products), 0u);
  EXPECT_TRUE(products.empty());
  EXPECT_FALSE(std::filesystem::exists(features_test::InstallDir(root_.path())));

  // A change that fails leaves the earlier records.
  ASSERT_EQ(Install("ALLUSERS=1 USERNAME=Ann"), 0u);
  const auto before = Only();
  ASSERT_TRUE(before);
  // This change would add Optional, remove Sub and rename the owner to Bob. Because Fail0 runs,
  // all of it has to be undone.
  EXPECT_EQ(Install("ALLUSERS=1 ADDLOCAL=Optional REMOVE=Sub USERNAME=Bob FAILNOW=1"), 1603u);
  const auto after = Only();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->features, before->features);
  EXPECT_EQ(after->components, before->components);
  EXPECT_EQ(ToUtf8(after->Property(property::kRegOwner)), "Ann");
  // Only Core's a.txt and Child's d.txt are on the drive. c.txt never is, because Never's
  // condition is false.
  EXPECT_EQ(features_test::InstalledFiles(features_test::InstallDir(root_.path())),
            (std::set<std::string>{"a.txt", "d.txt"}));
}

TEST_F(FeatureRegistrationTest, PerUserAndPerMachineInstallationsKeepTheirOwnRecords) {
  // ADDLOCAL replaces the level's choice, so the per-machine installation holds only Optional.
  ASSERT_EQ(Install("ALLUSERS=1 ADDLOCAL=Optional"), 0u);
  // An empty ALLUSERS makes this installation per-user, in the same root as the per-machine one.
  ASSERT_EQ(Install("ALLUSERS=\"\" ADDLOCAL=Big USERNAME=Ann"), 0u);
  std::vector<registry::Product> products;
  ASSERT_EQ(registry::ReadProducts(&products), 0u);
  ASSERT_EQ(products.size(), 2u);
  for (const registry::Product& product : products) {
    SCOPED_TRACE(ToUtf8(product.user));
    // Only the per-machine record has an empty user.
    const bool per_machine = product.user.empty();
    EXPECT_EQ(Features(product), per_machine ? "Big=2 Main=2 Optional=3 Sub=2" : "Big=3 Main=2 Optional=2 Sub=2");
    // The per-machine installation was given no USERNAME, so its owner is empty.
    EXPECT_EQ(ToUtf8(product.Property(property::kRegOwner)), per_machine ? "" : "Ann");
  }
}

}  // namespace
