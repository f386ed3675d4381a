// PrepareSource and CacheSourceInSetupFolder over real files and products
// registered in the product registry.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "msi_fixtures.h"
#include "package/msi_package.h"
#include "registry/products.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using winhost::registry::Product;
namespace prop = winhost::registry::product_property;

constexpr char16_t kCode[] = u"{11111111-2222-3333-4444-555555555555}";

// Turns the UTF-8 paths built from dir_ into the UTF-16 strings that the package and registry
// calls take.
std::u16string W(const std::string& text) { return common::FromUtf8(text); }

class SourceLocation : public ::testing::Test {
 protected:
  // Each test starts from a freshly built package at download_/Tessaly20.msi, and its bytes are
  // kept in downloaded_ so that moved or copied files can later be compared with the original
  // content.
  void SetUp() override {
    fs::create_directories(download_);
    fs::create_directories(location_);
    msi_fixtures::MakePackage(download_, "Tessaly20.msi");
    downloaded_ = test_support::ReadFile(download_ + "/Tessaly20.msi");
  }
  // Registers the product with the recorded package name Recorded.msi, which differs from the
  // downloaded file's name so the tests can tell whether PrepareSource renames. An empty user
  // means a per-machine registration and gets assignment type "1"; any user gets "0". The ASSERT
  // only returns from this helper, so a failed registration does not stop the calling test by
  // itself.
  void Register(std::u16string user, std::u16string location) {
    Product product;
    product.product_code = kCode;
    product.user = std::move(user);
    product.SetProperty(prop::kInstallSource, W(dir_ / "original/"));
    product.SetProperty(prop::kPackageName, u"Recorded.msi");
    product.SetProperty(prop::kInstallLocation, std::move(location));
    product.SetProperty(prop::kAssignmentType, product.user.empty() ? u"1" : u"0");
    ASSERT_EQ(winhost::registry::RegisterProduct(product), 0u);
  }
  // Gives the source list of the product that the current process can see, or an empty list when
  // none is found, so a missing product and an empty list compare the same.
  std::vector<std::u16string> Sources() {
    const auto product = winhost::registry::FindVisibleProduct(kCode);
    return product ? product->sources : std::vector<std::u16string>{};
  }

  // root_ and env_ point WINHOST_ROOT at a new temporary folder, so every test's registry starts
  // empty. Members are built in declaration order: env_ must follow root_ because it reads
  // root_.path().
  test_support::TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
  test_support::TempDir dir_;
  // download_ and location_ are derived from dir_, so they must stay declared after it.
  std::string download_ = dir_ / "download";
  std::string location_ = dir_ / "Program Files/Tessaly";
  std::string downloaded_;
};

// keep false moves the download to the recorded name and keep true copies it, so the original name
// survives only with keep true. Each pass first removes the last pass's Recorded.msi and rewrites
// the download so that both passes start from the same files.
TEST_F(SourceLocation, PresentProductGetsTheRecordedNameMovedOrCopied) {
  Register(u"", W(location_));
  for (const bool keep : {false, true}) {
    fs::remove(download_ + "/Recorded.msi");
    test_support::WriteFile(download_ + "/Tessaly20.msi", downloaded_);
    CMsiPackage package;
    EXPECT_EQ(package.PrepareSource(u"Tessaly20.msi", W(download_ + "/Tessaly20.msi"), keep), 0) << keep;
    EXPECT_EQ(package.PackagePath, W(download_ + "/Recorded.msi")) << keep;
    EXPECT_EQ(test_support::ReadFile(download_ + "/Recorded.msi"), downloaded_) << keep;
    EXPECT_EQ(test_support::FileExists(download_ + "/Tessaly20.msi"), keep) << keep;
  }
}

// An existing file under the recorded name does not block the move; its older contents are
// replaced by the download.
TEST_F(SourceLocation, FileOfTheRecordedNameIsOverwritten) {
  Register(u"", W(location_));
  test_support::WriteFile(download_ + "/Recorded.msi", "an older download");
  CMsiPackage package;
  EXPECT_EQ(package.PrepareSource(u"Tessaly20.msi", W(download_ + "/Tessaly20.msi"), false), 0);
  EXPECT_EQ(test_support::ReadFile(download_ + "/Recorded.msi"), downloaded_);
  EXPECT_FALSE(test_support::FileExists(download_ + "/Tessaly20.msi"));
}

// With no registered product there is no recorded name, so the package path stays the download's
// own path and the file is left in place.
TEST_F(SourceLocation, AbsentProductKeepsItsFile) {
  CMsiPackage package;
  EXPECT_EQ(package.PrepareSource(u"Tessaly20.msi", W(download_ + "/Tessaly20.msi"), false), 0);
  EXPECT_EQ(package.PackagePath, W(download_ + "/Tessaly20.msi"));
  EXPECT_EQ(test_support::ReadFile(download_ + "/Tessaly20.msi"), downloaded_);
}

// A folder standing at the target path makes the move fail: PrepareSource returns a negative value
// and the download keeps its content.
TEST_F(SourceLocation, TargetThatCannotBeWrittenIsAnErrorAndTheDownloadStays) {
  Register(u"", W(location_));
  fs::create_directories(download_ + "/Recorded.msi");  // a folder where the file should go
  CMsiPackage package;
  EXPECT_LT(package.PrepareSource(u"Tessaly20.msi", W(download_ + "/Tessaly20.msi"), false), 0);
  EXPECT_EQ(test_support::ReadFile(download_ + "/Tessaly20.msi"), downloaded_);
}

// In each case the package is copied into <install location>/Setup, and the source list becomes
// that folder followed by the package name. The download is then deleted unless keep is true.
TEST_F(SourceLocation, CacheCopiesIntoSetupRegistersAndDeletesTheDownload) {
  struct Case {
    const char* what;
    std::u16string user;
    bool keep;
  } cases[] = {{"per machine", u"", false},
               {"per user", winhost::registry::CurrentUser(), false},
               {"kept download", u"", true}};
  for (const Case& c : cases) {
    // Both possible registrations and the Setup folder are removed so that each case starts
    // without the previous case's product or copy.
    winhost::registry::UnregisterProduct(kCode, u"");
    winhost::registry::UnregisterProduct(kCode, winhost::registry::CurrentUser());
    fs::remove_all(location_ + "/Setup");
    Register(c.user, W(location_));
    test_support::WriteFile(download_ + "/Tessaly20.msi", downloaded_);
    CMsiPackage package(W(download_ + "/Tessaly20.msi").c_str());
    EXPECT_EQ(package.CacheSourceInSetupFolder(u"Tessaly20.msi", c.keep), 0) << c.what;
    EXPECT_EQ(test_support::ReadFile(location_ + "/Setup/Tessaly20.msi"), downloaded_) << c.what;
    EXPECT_EQ(Sources(), (std::vector<std::u16string>{W(location_ + "/Setup"), u"Tessaly20.msi"})) << c.what;
    EXPECT_EQ(test_support::FileExists(download_ + "/Tessaly20.msi"), c.keep) << c.what;
  }
}

// A registration that fails leaves the download where it was, next to the
// Setup folder copy: here the product claims a per-machine assignment but is
// registered for the user only, so the machine's source list refuses it.
TEST_F(SourceLocation, FailedRegistrationKeepsTheDownload) {
  Product product;
  product.product_code = kCode;
  product.user = winhost::registry::CurrentUser();
  product.SetProperty(prop::kInstallLocation, W(location_));
  product.SetProperty(prop::kAssignmentType, u"1");
  ASSERT_EQ(winhost::registry::RegisterProduct(product), 0u);
  CMsiPackage package(W(download_ + "/Tessaly20.msi").c_str());
  // The call still returns 0 although the registration fails; the failure shows only in the empty
  // source list and the download that stays.
  EXPECT_EQ(package.CacheSourceInSetupFolder(u"Tessaly20.msi", false), 0);
  EXPECT_TRUE(Sources().empty());
  EXPECT_EQ(test_support::ReadFile(download_ + "/Tessaly20.msi"), downloaded_);
  EXPECT_EQ(test_support::ReadFile(location_ + "/Setup/Tessaly20.msi"), downloaded_);
}

TEST_F(SourceLocation, EmptyInstallLocationRegistersTheNameAndKeepsTheDownload) {
  // An empty install location leaves no Setup folder to copy into. Only the package name is
  // registered, and the download is not deleted.
  Register(u"", u"");
  CMsiPackage package(W(download_ + "/Tessaly20.msi").c_str());
  EXPECT_EQ(package.CacheSourceInSetupFolder(u"Tessaly20.msi", false), 0);
  EXPECT_EQ(Sources(), std::vector<std::u16string>{u"Tessaly20.msi"});
  EXPECT_TRUE(test_support::FileExists(download_ + "/Tessaly20.msi"));
}

TEST_F(SourceLocation, SetupFolderThatCannotBeMadeStillRegistersTheName) {
  // A plain file at the install location path stops the Setup folder from being made. The name is
  // still registered, and the download is still deleted.
  test_support::WriteFile(dir_ / "not-a-folder", "a file where the install location should be");
  Register(u"", W(dir_ / "not-a-folder"));
  CMsiPackage package(W(download_ + "/Tessaly20.msi").c_str());
  EXPECT_EQ(package.CacheSourceInSetupFolder(u"Tessaly20.msi", false), 0);
  EXPECT_EQ(Sources(), std::vector<std::u16string>{u"Tessaly20.msi"});
  EXPECT_FALSE(test_support::FileExists(download_ + "/Tessaly20.msi"));
}

TEST_F(SourceLocation, AbsentProductIsLeftAlone) {
  // With no product registered, nothing is made under the install location and the download stays.
  CMsiPackage package(W(download_ + "/Tessaly20.msi").c_str());
  EXPECT_EQ(package.CacheSourceInSetupFolder(u"Tessaly20.msi", false), 0);
  EXPECT_FALSE(fs::exists(location_ + "/Setup"));
  EXPECT_TRUE(test_support::FileExists(download_ + "/Tessaly20.msi"));
}

}  // namespace
