// Removal of an installed product (a wixl package with files, a folder and
// registry values) through its cached package: by the API and by
// `winhost uninstall`.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "product_fixture.h"
#include "registry/keys.h"
#include "registry/products.h"
#include "support/test_support.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
using common::FromUtf8;
using test_support::FileExists;

// Fixture giving each test a temporary root, with the installer pointed at it through environment
// variables; the product package is built into source_ once, in the constructor, so package_ is
// ready before any test body runs.
class RemovalTest : public ::testing::Test {
 protected:
  // The environment guards are declared after root_, so root_ already exists when root_env_ reads
  // its path; they set the root, the amd64 architecture and script UI for the whole test and
  // restore the old values afterwards.
  RemovalTest() : root_env_("WINHOST_ROOT", root_.path()), arch_env_("WINHOST_ARCH", "amd64"),
                  ui_env_("WINHOST_UI", "script") {
    package_ = files_test::BuildProduct(source_, files_test::Media::Embedded);
  }

  // Installs the product in the scope `all_users` asks for; its product
  // code from the registry.
  std::string Install(const std::u16string& all_users = u"1") {
    // The installer's own UI is switched off first so the install runs without interaction.
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    // For example, all_users u"1" gives ALLUSERS="1" (per-machine), while an empty all_users gives
    // ALLUSERS="", which asks for a per-user install.
    const std::u16string command_line = u"ALLUSERS=\"" + all_users + u"\"";
    EXPECT_EQ(win::MsiInstallProductW(FromUtf8(package_).c_str(), command_line.c_str()), 0u);
    std::vector<registry::Product> products;
    EXPECT_EQ(registry::ReadProducts(&products), 0u);
    EXPECT_EQ(products.size(), 1u);
    // The registry must then hold exactly one product; if it holds none, an empty code is returned
    // rather than indexing an empty vector, and the caller's later lookups fail.
    return products.empty() ? std::string() : common::ToUtf8(products[0].product_code);
  }

  bool RegistryValuesPresent() const {
    registry::Value value;
    // True only when GetValue returns 0 for this machine-wide value; after removal the test
    // expects it gone.
    return registry::GetValue(registry::Root::LocalMachine, u"Software\\Tessaly Tests\\File Actions", u"InstallDir",
                              &value) == 0;
  }
  std::string InstallDir() const { return root_.path() + "/drive_c/Program Files (x86)/Product Dir"; }
  std::string CacheDir() const { return root_.path() + "/drive_c/windows/Installer"; }
  // A cache directory that does not exist counts as empty, so a removal that deletes the folder
  // itself also passes.
  bool CacheEmpty() const { return !std::filesystem::exists(CacheDir()) || std::filesystem::is_empty(CacheDir()); }

  test_support::TempDir root_;
  test_support::TempDir source_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
  test_support::ScopedEnv ui_env_;
  std::string package_;
};

using Remove = int (*)(const std::string& code);

int ThroughTheApi(const std::string& code) {
  // Asks for INSTALLSTATE_ABSENT at install level 0 and hands back the installer's error code as
  // an int, so it can be compared with the tool's exit status.
  return static_cast<int>(win::MsiConfigureProductW(FromUtf8(code).c_str(), 0, win::INSTALLSTATE_ABSENT));
}

int ThroughTheTool(const std::string& code) {
  // The same removal through the built winhost binary; only its exit code is compared.
  return test_support::Run({test_support::BuildDir() + "/bin/winhost", "uninstall", code}).exit_code;
}

TEST_F(RemovalTest, RemovalTakesAwayFilesValuesRegistrationAndCache) {
  // Four passes: each removal path, both per-machine and per-user. They share one fixture root, so
  // each pass depends on the previous removal leaving nothing registered, because Install expects
  // exactly one product.
  for (const auto& [remove, all_users] : {std::pair<Remove, std::u16string>{&ThroughTheApi, u"1"},
                                          {&ThroughTheTool, u"1"}, {&ThroughTheApi, u""}, {&ThroughTheTool, u""}}) {
    SCOPED_TRACE(common::ToUtf8(u"ALLUSERS=" + all_users));
    const std::string code = Install(all_users);
    ASSERT_TRUE(FileExists(InstallDir() + "/b.txt"));
    ASSERT_TRUE(RegistryValuesPresent());
    ASSERT_FALSE(CacheEmpty());

    ASSERT_EQ(remove(code), 0);
    // After a successful removal the whole product folder must be gone, not only b.txt.
    EXPECT_FALSE(FileExists(InstallDir()));
    EXPECT_FALSE(RegistryValuesPresent());
    EXPECT_FALSE(registry::FindVisibleProduct(FromUtf8(code)));
    EXPECT_TRUE(CacheEmpty());
    // UNKNOWN rather than ABSENT: the code is no longer registered for any user.
    EXPECT_EQ(win::MsiQueryProductStateW(FromUtf8(code).c_str()), win::INSTALLSTATE_UNKNOWN);
  }
}

TEST_F(RemovalTest, UnknownOrMalformedProductsAreRefused) {
  struct Case {
    const char* code;
    int result;
  };
  // 1605 is the installer's unknown-product code and 87 the invalid-parameter code.
  for (const Case& c : {Case{"{00000000-0000-0000-0000-000000000001}", 1605}, Case{"not-a-code", 87}}) {
    EXPECT_EQ(ThroughTheApi(c.code), c.result) << c.code;
    // A process exit status keeps only the low byte: 1605 & 0xFF is 69, while 87 passes unchanged.
    EXPECT_EQ(ThroughTheTool(c.code), c.result & 0xFF) << c.code;
  }
}

TEST_F(RemovalTest, MissingCachedPackageLeavesTheProductInstalled) {
  const std::string code = Install();
  // With the cached package deleted, removal has nothing to run, so it must fail and leave both
  // the registration and the files in place.
  std::filesystem::remove_all(CacheDir());
  EXPECT_NE(ThroughTheApi(code), 0);
  EXPECT_TRUE(registry::FindVisibleProduct(FromUtf8(code)));
  EXPECT_TRUE(FileExists(InstallDir() + "/b.txt"));
}

}  // namespace

// An administrative installation of the product runs its Admin sequences:
// an image at TARGETDIR with the package and its files, and nothing on the
// machine itself, whether or not the product is installed there.
class AdministrativeInstallTest : public RemovalTest {};

TEST_F(AdministrativeInstallTest, LaysOutAnImageAndRegistersNothing) {
  for (const bool installed_before : {false, true}) {
    SCOPED_TRACE(installed_before ? "product installed" : "product absent");
    // Each pass starts from an empty root, so in the "product absent" pass nothing is registered,
    // and in the other pass the only thing registered is this pass's Install.
    std::filesystem::remove_all(root_.path());
    std::vector<registry::Product> before;
    if (installed_before) Install();
    // The snapshot is taken after the optional install, so any change made by the administrative
    // run shows up as a difference in count.
    ASSERT_EQ(registry::ReadProducts(&before), 0u);

    test_support::TempDir image;
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    // ACTION=ADMIN runs the Admin sequences, and TARGETDIR points them at a temporary directory
    // separate from the root.
    const std::u16string command_line = u"ACTION=ADMIN TARGETDIR=\"" + FromUtf8(image.path()) + u"\"";
    ASSERT_EQ(win::MsiInstallProductW(FromUtf8(package_).c_str(), command_line.c_str()), 0u);
    // Every expected file must appear under image/Product Dir with its expected contents, and the
    // package itself must sit at the top as product.msi.
    for (const auto& [path, contents] : files_test::ExpectedFiles())
      EXPECT_EQ(test_support::ReadFile(image / ("Product Dir/" + path)), contents) << path;
    EXPECT_TRUE(FileExists(image / "product.msi"));

    std::vector<registry::Product> after;
    ASSERT_EQ(registry::ReadProducts(&after), 0u);
    // The product count must be unchanged, and the machine's files and values must exist only if
    // this pass installed the product.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(FileExists(InstallDir() + "/b.txt"), installed_before);
    EXPECT_EQ(RegistryValuesPresent(), installed_before);
  }
}
