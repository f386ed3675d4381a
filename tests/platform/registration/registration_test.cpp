// Installations that register their product: what the registry keeps, the
// cached package, and a failed installation that leaves neither behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "package_builder.h"
#include "registry/products.h"
#include "support/test_support.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
namespace property = registry::product_property;
using common::FromUtf8;
using common::ToUtf8;

// The codes the registry is expected to report. Package() never sets them, so they have to match
// what the built package carries.
constexpr char kProductCode[] = "{6D1AB8F4-2B7E-4C39-9C55-2A0E5E1F7A11}";
constexpr char kPackageCode[] = "{0E3F7D3C-5E1B-4F3E-9D8B-3B5C2A1D4E6F}";

// WINHOST_ROOT points at dir_/machine and WINHOST_UI is set to "script". dir_ is declared before
// root_, so its path exists when the initializer runs.
class RegistrationTest : public ::testing::Test {
 protected:
  RegistrationTest() : root_("WINHOST_ROOT", dir_.path() + "/machine"), ui_("WINHOST_UI", "script") {}

  // A package whose execute sequence registers the product; `fail_after`
  // adds an error action after registration.
  test_package::PackageBuilder Package(bool fail_after = false) const {
    test_package::PackageBuilder package;
    package.Property("ProductVersion", "1.2.3").Property("ARPINSTALLLOCATION", "C:\\Apps\\Tessaly");
    // Actions run in ascending sequence number, so the Fail row at 6500 runs after PublishProduct
    // (6400) and before InstallFinalize (6600). The failure therefore comes after registration,
    // and the tests check that nothing of it stays.
    const std::vector<std::pair<std::string, std::string>> sequence{
        {"CostInitialize", "800"}, {"CostFinalize", "1000"}, {"InstallInitialize", "1500"},
        {"RegisterProduct", "6100"}, {"PublishProduct", "6400"}, {"InstallFinalize", "6600"}};
    for (const auto& [action, number] : sequence) package.Row("InstallExecuteSequence", {action, "", number});
    if (fail_after) {
      package.Row("CustomAction", {"Fail", "19", "", "Stopped on purpose."});
      package.Row("InstallExecuteSequence", {"Fail", "", "6500"});
    }
    return package;
  }

  // Writes the package to dir_/source/product.msi, overwriting any earlier one; Write returns ""
  // on success. The UI is turned off, and the installer's result code is returned.
  unsigned Install(const test_package::PackageBuilder& package, const std::string& command_line) {
    const std::string path = dir_ / "source/product.msi";
    std::filesystem::create_directories(dir_ / "source");
    EXPECT_EQ(package.Write(path), "");
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    return win::MsiInstallProductW(FromUtf8(path).c_str(), FromUtf8(command_line).c_str());
  }

  // Lists the files of the installer cache under the fake machine root, or nothing when that
  // folder does not exist.
  std::vector<std::string> CachedPackages() const {
    std::vector<std::string> names;
    const std::string folder = dir_ / "machine/drive_c/windows/Installer";
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv root_;
  test_support::ScopedEnv ui_;
};

TEST_F(RegistrationTest, InstalledProductIsRegisteredWithItsCachedPackage) {
  struct Case {
    const char* command_line;
    bool per_machine;
  };
  // ALLUSERS=1 should register per machine, with an empty user; an empty command line should
  // register per user.
  for (const Case& c : {Case{"ALLUSERS=1", true}, Case{"", false}}) {
    SCOPED_TRACE(c.command_line);
    // The machine folder is removed so that each case starts with no registration and an empty
    // cache.
    std::filesystem::remove_all(dir_ / "machine");
    ASSERT_EQ(Install(Package(), c.command_line), 0u);
    std::vector<registry::Product> products;
    ASSERT_EQ(registry::ReadProducts(&products), 0u);
    ASSERT_EQ(products.size(), 1u);
    const registry::Product& product = products[0];
    EXPECT_EQ(ToUtf8(product.product_code), kProductCode);
    EXPECT_EQ(product.user.empty(), c.per_machine);
    EXPECT_EQ(ToUtf8(product.Property(property::kAssignmentType)), c.per_machine ? "1" : "0");
    EXPECT_EQ(ToUtf8(product.Property(property::kPackageCode)), kPackageCode);
    EXPECT_EQ(ToUtf8(product.Property(property::kVersionString)), "1.2.3");
    EXPECT_EQ(ToUtf8(product.Property(property::kInstallLocation)), "C:\\Apps\\Tessaly");
    EXPECT_EQ(ToUtf8(product.Property(property::kPackageName)), "product.msi");
    // The install source is expected to be the package's folder with a trailing slash, both as the
    // property and as the first source.
    const std::string source = dir_ / "source/";
    EXPECT_EQ(ToUtf8(product.Property(property::kInstallSource)), source);
    ASSERT_FALSE(product.sources.empty());
    EXPECT_EQ(ToUtf8(product.sources[0]), source);

    const std::vector<std::string> cached = CachedPackages();
    ASSERT_EQ(cached.size(), 1u);
    // LocalPackage must name the single cached copy, and that copy must be byte for byte the
    // source package.
    EXPECT_EQ(ToUtf8(product.Property(property::kLocalPackage)), cached[0]);
    EXPECT_EQ(test_support::ReadFile(cached[0]), test_support::ReadFile(dir_ / "source/product.msi"));
    EXPECT_EQ(win::MsiQueryProductStateW(FromUtf8(kProductCode).c_str()), win::INSTALLSTATE_DEFAULT);
  }
}

TEST_F(RegistrationTest, RepairKeepsTheOneCachedPackage) {
  ASSERT_EQ(Install(Package(), "ALLUSERS=1"), 0u);
  // A repair with REINSTALL=ALL must reuse the cached package, not add a second one.
  ASSERT_EQ(Install(Package(), "ALLUSERS=1 REINSTALL=ALL"), 0u);
  EXPECT_EQ(CachedPackages().size(), 1u);
}

TEST_F(RegistrationTest, FailedInstallationLeavesNoRegistrationAndNoCache) {
  // The error action after registration makes the installation fail, and afterwards no product,
  // cache or installed state may remain.
  EXPECT_EQ(Install(Package(true), "ALLUSERS=1"), 1603u);
  std::vector<registry::Product> products;
  ASSERT_EQ(registry::ReadProducts(&products), 0u);
  EXPECT_TRUE(products.empty());
  EXPECT_TRUE(CachedPackages().empty());
  EXPECT_EQ(win::MsiQueryProductStateW(FromUtf8(kProductCode).c_str()), win::INSTALLSTATE_UNKNOWN);
}

TEST_F(RegistrationTest, FailedRepairKeepsTheEarlierRegistration) {
  ASSERT_EQ(Install(Package(), "ALLUSERS=1"), 0u);
  // The failed repair carries version 9.9.9, but the registry must still show 1.2.3 and a single
  // cached package.
  EXPECT_EQ(Install(Package(true).Property("ProductVersion", "9.9.9"), "ALLUSERS=1 REINSTALL=ALL"), 1603u);
  const auto product = registry::FindVisibleProduct(FromUtf8(kProductCode));
  ASSERT_TRUE(product);
  EXPECT_EQ(ToUtf8(product->Property(property::kVersionString)), "1.2.3");
  EXPECT_EQ(CachedPackages().size(), 1u);
}

TEST_F(RegistrationTest, AnotherPackageOfTheInstalledProductIsRefusedUnlessReinstalling) {
  constexpr char kOtherPackageCode[] = "{9A0F4C2B-1D3E-4B5A-8C7D-6E5F4A3B2C1D}";
  struct Case {
    const char* package_code;
    const char* command_line;
    unsigned result;
  };
  // A different package code for the installed product is refused without REINSTALL and accepted
  // with it; the same package code is accepted as it is.
  for (const Case& c : {Case{kOtherPackageCode, "ALLUSERS=1", 1638u}, Case{kOtherPackageCode, "ALLUSERS=1 REINSTALL=ALL", 0u},
                        Case{kPackageCode, "ALLUSERS=1", 0u}}) {
    SCOPED_TRACE(std::string(c.package_code) + " " + c.command_line);
    std::filesystem::remove_all(dir_ / "machine");
    ASSERT_EQ(Install(Package(), "ALLUSERS=1"), 0u);
    EXPECT_EQ(Install(Package().SummaryText(9, c.package_code).Property("ProductVersion", "2.0"), c.command_line),
              c.result);
    const auto product = registry::FindVisibleProduct(FromUtf8(kProductCode));
    ASSERT_TRUE(product);
    // A refused install must leave the first installation's version, package code and single
    // cached package untouched.
    const bool refused = c.result != 0;
    EXPECT_EQ(ToUtf8(product->Property(property::kVersionString)), refused ? "1.2.3" : "2.0");
    EXPECT_EQ(ToUtf8(product->Property(property::kPackageCode)), refused ? kPackageCode : c.package_code);
    if (refused) {
      EXPECT_EQ(CachedPackages().size(), 1u);
    }
  }
}

}  // namespace
