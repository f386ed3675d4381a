// Open and QueryInstalledProduct against real packages and registered
// products.
#include <gtest/gtest.h>

#include "common/text.h"
#include "msi_fixtures.h"
#include "package/msi_package.h"
#include "registry/products.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

using test_support::TempDir;
using winhost::registry::Product;
namespace prop = winhost::registry::product_property;

// The fixture package carries this product code, and every registration here uses it, so a
// registered product matches the package.
constexpr char kCode[] = "{11111111-2222-3333-4444-555555555555}";
const std::u16string kWideCode = common::FromUtf8(kCode);

std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// An empty user makes the product visible to these tests' packages, while another user's name
// hides it. assignment becomes the AssignmentType property that decides PerMachine.
Product Registered(std::u16string user, std::u16string assignment) {
  Product product;
  product.product_code = kWideCode;
  product.user = std::move(user);
  product.SetProperty(prop::kPackageCode, u"{INSTALLED-PACKAGE}");
  product.SetProperty(prop::kVersionString, u"1.0.0");
  product.SetProperty(prop::kProductName, u"Tessaly 2.0");
  product.SetProperty(prop::kInstallLocation, u"C:\\Program Files\\Tessaly");
  product.SetProperty(prop::kInstallSource, u"C:\\Downloads\\");
  product.SetProperty(prop::kPackageName, u"Tessaly20.msi");
  product.SetProperty(prop::kAssignmentType, std::move(assignment));
  return product;
}

// A database made through the layer itself: a Property table with the
// given rows and no summary information.
std::string MakeBareDatabase(const std::string& path, const std::vector<std::string>& rows) {
  win::MSIHANDLE database = 0, view = 0;
  // MSIDBOPEN_CREATE starts a new database, and nothing is written to the file until the commit
  // below.
  EXPECT_EQ(win::MsiOpenDatabaseW(W(path).c_str(), win::MSIDBOPEN_CREATE, &database), 0u);
  std::vector<std::u16string> statements = {
      u"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL LOCALIZABLE PRIMARY KEY "
      u"`Property`)"};
  // Each row is already a SQL value list such as 'ProductName', 'x', pasted unescaped between the
  // parentheses.
  for (const auto& row : rows) statements.push_back(u"INSERT INTO `Property` (`Property`, `Value`) VALUES (" + W(row) + u")");
  for (const auto& sql : statements) {
    EXPECT_EQ(win::MsiDatabaseOpenViewW(database, sql.c_str(), &view), 0u);
    EXPECT_EQ(win::MsiViewExecute(view, 0), 0u);
    // The view is closed after every statement, so reusing the variable for the next statement
    // leaks nothing.
    win::MsiCloseHandle(view);
  }
  EXPECT_EQ(win::MsiDatabaseCommit(database), 0u);
  win::MsiCloseHandle(database);
  return path;
}

// root_ is declared before env_ because env_ reads its path, and dir_ before package_ for the same
// reason.
class Identity : public ::testing::Test {
 protected:
  TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
  TempDir dir_;
  std::string package_ = msi_fixtures::MakePackage(dir_.path(), "Tessaly20.msi");
};

TEST_F(Identity, OpenReadsProductCodeAndPackageCodeAndReturnsTheState) {
  CMsiPackage package(W(package_).c_str());
  EXPECT_EQ(package.ProductCode, kWideCode);
  EXPECT_EQ(common::ToUtf8(package.PackageCode), msi_fixtures::PackageCodeOf(package_));
  // These are the values of a freshly opened package before any query: UILevel 5 and PerMachine
  // false.
  EXPECT_EQ(package.UILevel, 5);
  EXPECT_FALSE(package.PerMachine);
  EXPECT_EQ(package.Open(), win::INSTALLSTATE_UNKNOWN);

  // The same object answers differently after each registration, so Open reads the registry on
  // every call. A product registered only for another user gives ABSENT.
  ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"someone-else", u"0")), 0u);
  EXPECT_EQ(package.Open(), win::INSTALLSTATE_ABSENT);
  ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"", u"1")), 0u);
  EXPECT_EQ(package.Open(), win::INSTALLSTATE_DEFAULT);
}

// Each case starts from stale codes, which every failed open must clear. Only a null path gives
// INVALIDARG; an unreadable, codeless or missing file all give UNKNOWN.
TEST_F(Identity, OpenFailuresLeaveTheCodesEmpty) {
  test_support::WriteFile(dir_ / "text.msi", "not a database");
  MakeBareDatabase(dir_ / "no_product_code.msi", {"'ProductName', 'x'"});
  struct Case {
    const char* what;
    std::string path;
    bool give_path;
    win::INT expected;
  } cases[] = {
      {"not a database", dir_ / "text.msi", true, win::INSTALLSTATE_UNKNOWN},
      {"no ProductCode row", dir_ / "no_product_code.msi", true, win::INSTALLSTATE_UNKNOWN},
      {"missing file", dir_ / "missing.msi", true, win::INSTALLSTATE_UNKNOWN},
      {"no path", "", false, win::INSTALLSTATE_INVALIDARG},
  };
  for (const Case& c : cases) {
    CMsiPackage package;
    package.ProductCode = u"stale";
    package.PackageCode = u"stale";
    const std::u16string path = W(c.path);
    EXPECT_EQ(package.Open(c.give_path ? path.c_str() : nullptr), c.expected) << c.what;
    EXPECT_EQ(package.ProductCode, u"") << c.what;
    EXPECT_EQ(package.PackageCode, u"") << c.what;
  }
}

// The package code comes from summary information and the product code from the Property table.
// With no summary stream, the installed state is still found through the product code alone.
TEST_F(Identity, PackageWithoutSummaryInformationHasNoPackageCodeButAState) {
  const std::string bare = MakeBareDatabase(dir_ / "bare.msi", {std::string("'ProductCode', '") + kCode + "'"});
  ASSERT_EQ(msi_fixtures::PackageCodeOf(bare), "");  // the reference reader agrees there is none
  ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"", u"1")), 0u);
  CMsiPackage package;
  EXPECT_EQ(package.Open(W(bare).c_str()), win::INSTALLSTATE_DEFAULT);
  EXPECT_EQ(package.ProductCode, kWideCode);
  EXPECT_EQ(package.PackageCode, u"");
}

// Whether or not InstallSource ends in a separator, exactly one separator of the same kind comes
// before PackageName.
TEST_F(Identity, QueryInstalledProductFillsTheFieldsAndJoinsTheSource) {
  struct Case {
    std::u16string install_source;
    std::u16string expected;
  } cases[] = {
      {u"C:\\Downloads", u"C:\\Downloads\\Tessaly20.msi"},
      {u"C:\\Downloads\\", u"C:\\Downloads\\Tessaly20.msi"},
      {u"/srv/share", u"/srv/share/Tessaly20.msi"},
      {u"/srv/share/", u"/srv/share/Tessaly20.msi"},
  };
  for (const Case& c : cases) {
    Product product = Registered(u"", u"1");
    product.SetProperty(prop::kInstallSource, c.install_source);
    ASSERT_EQ(winhost::registry::RegisterProduct(product), 0u);
    CMsiPackage package(W(package_).c_str());
    ASSERT_TRUE(package.QueryInstalledProduct());
    EXPECT_EQ(package.SourcePackagePath, c.expected);
    EXPECT_EQ(package.InstalledPackageCode, u"{INSTALLED-PACKAGE}");
    // 1.0.0 packs as major<<24 | minor<<16 | build, so 1<<24 gives 16777216.
    EXPECT_EQ(package.InstalledVersion, u"16777216");  // "Version" is the packed number of 1.0.0
    EXPECT_EQ(package.InstalledProductName, u"Tessaly 2.0");
    EXPECT_EQ(package.InstallLocation, u"C:\\Program Files\\Tessaly");
    EXPECT_TRUE(package.PerMachine);
  }
}

// PerMachine needs exact string equality with "1", so leading zeros, spaces on either side, or
// "11" all give false.
TEST_F(Identity, PerMachineOnlyForAssignmentTypeExactlyOne) {
  struct Case {
    std::u16string assignment;
    bool per_machine;
  } cases[] = {{u"1", true}, {u"0", false}, {u"", false}, {u"01", false}, {u" 1", false}, {u"1 ", false}, {u"11", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"", c.assignment)), 0u);
    CMsiPackage package(W(package_).c_str());
    ASSERT_TRUE(package.QueryInstalledProduct());
    EXPECT_EQ(package.PerMachine, c.per_machine) << common::ToUtf8(c.assignment);
  }
}

// A product registered only for another user makes the query return false, and the output fields
// are reset, including ones set to stale values beforehand.
TEST_F(Identity, ProductOfAnotherUserOnlyIsNotPresent) {
  ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"someone-else", u"1")), 0u);
  CMsiPackage package(W(package_).c_str());
  package.InstalledProductName = u"stale";
  package.PerMachine = true;
  EXPECT_FALSE(package.QueryInstalledProduct());
  EXPECT_EQ(package.InstalledProductName, u"");
  EXPECT_EQ(package.SourcePackagePath, u"");
  EXPECT_FALSE(package.PerMachine);
}

// With an empty ProductCode the query first opens PackagePath to learn the codes; with no path at
// all it returns false.
TEST_F(Identity, QueryWithoutProductCodeOpensThePackageFirst) {
  ASSERT_EQ(winhost::registry::RegisterProduct(Registered(u"", u"1")), 0u);
  CMsiPackage package;
  package.PackagePath = W(package_);  // written directly, as the download stage does
  EXPECT_TRUE(package.QueryInstalledProduct());
  EXPECT_EQ(package.ProductCode, kWideCode);
  EXPECT_EQ(common::ToUtf8(package.PackageCode), msi_fixtures::PackageCodeOf(package_));

  CMsiPackage without_path;
  EXPECT_FALSE(without_path.QueryInstalledProduct());
}

// The destructor closes every handle of the calling thread, not only its own, so an unrelated
// record made earlier becomes invalid.
TEST_F(Identity, DestructionClosesEveryHandleOfTheThread) {
  const win::MSIHANDLE record = win::MsiCreateRecord(1);
  { CMsiPackage package(W(package_).c_str()); }
  EXPECT_EQ(win::MsiRecordSetStringW(record, 1, u"x"), win::ERROR_INVALID_HANDLE);
}

}  // namespace
