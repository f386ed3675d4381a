// The product registry through the installer's product functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/text.h"
#include "registry/products.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

using winhost::registry::Product;
namespace prop = winhost::registry::product_property;

// The four codes differ only in their last digit, one for each kind of registration made in SetUp.
constexpr char16_t kMachineCode[] = u"{00000000-0000-0000-0000-00000000000A}";
constexpr char16_t kMineCode[] = u"{00000000-0000-0000-0000-00000000000B}";
constexpr char16_t kOtherCode[] = u"{00000000-0000-0000-0000-00000000000C}";
constexpr char16_t kAdvertisedCode[] = u"{00000000-0000-0000-0000-00000000000D}";

// The state defaults to 5, which the tests read back as INSTALLSTATE_DEFAULT; state 1 reads back
// as INSTALLSTATE_ADVERTISED. AssignmentType is "1" for a per-machine product (empty user) and "0"
// for a per-user one.
Product MakeProduct(std::u16string code, std::u16string user, int state = 5) {
  Product product;
  product.product_code = std::move(code);
  product.user = std::move(user);
  product.state = state;
  product.SetProperty(prop::kVersionString, u"1.2.3.4");
  product.SetProperty(prop::kProductName, u"Sample");
  product.SetProperty(prop::kAssignmentType, product.user.empty() ? u"1" : u"0");
  return product;
}

class Products : public ::testing::Test {
 protected:
  // SetUp registers a per-machine product, one for the current user, one for another user and an
  // advertised per-machine one. root_ and env_ are members, so they exist before SetUp runs and
  // every registration lands in the temporary root.
  void SetUp() override {
    ASSERT_EQ(winhost::registry::RegisterProduct(MakeProduct(kMachineCode, u"")), 0u);
    ASSERT_EQ(winhost::registry::RegisterProduct(MakeProduct(kMineCode, winhost::registry::CurrentUser())), 0u);
    ASSERT_EQ(winhost::registry::RegisterProduct(MakeProduct(kOtherCode, u"someone-else")), 0u);
    ASSERT_EQ(winhost::registry::RegisterProduct(MakeProduct(kAdvertisedCode, u"", 1)), 0u);
  }
  test_support::TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
};

// Another user's product reads as ABSENT while a code that is not registered at all reads as
// UNKNOWN; a malformed, empty or null code gives INVALIDARG.
TEST_F(Products, StateForThisUserAnotherUserAndBadArguments) {
  struct Case {
    const char16_t* code;
    win::INSTALLSTATE expected;
  } cases[] = {
      {kMachineCode, win::INSTALLSTATE_DEFAULT},
      {u"{00000000-0000-0000-0000-00000000000a}", win::INSTALLSTATE_DEFAULT},  // case does not matter
      {kMineCode, win::INSTALLSTATE_DEFAULT},
      {kAdvertisedCode, win::INSTALLSTATE_ADVERTISED},
      {kOtherCode, win::INSTALLSTATE_ABSENT},
      {u"{00000000-0000-0000-0000-0000000000FF}", win::INSTALLSTATE_UNKNOWN},
      {u"not a guid", win::INSTALLSTATE_INVALIDARG},
      {u"", win::INSTALLSTATE_INVALIDARG},
      {nullptr, win::INSTALLSTATE_INVALIDARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::MsiQueryProductStateW(c.code), c.expected) << (c.code ? common::ToUtf8(c.code) : "null");
}

// In each case the size goes in as the buffer's capacity in characters and comes back as the
// value's length without its terminator.
TEST_F(Products, ProductInfoFollowsTheBufferProtocolAndLeavesTheBufferOnFailure) {
  struct Case {
    const char16_t* code;
    const char16_t* property;
    win::DWORD size;
    win::UINT result;
    win::DWORD size_after;
    std::u16string buffer_after;
  } cases[] = {
      {kMachineCode, u"ProductName", 260, 0, 6, u"Sample"},
      {kMachineCode, u"VersionString", 260, 0, 7, u"1.2.3.4"},
      {kMachineCode, u"Version", 260, 0, 8, u"16908291"},  // 1 << 24 | 2 << 16 | 3
      {kMachineCode, u"AssignmentType", 260, 0, 1, u"1"},
      {kMachineCode, u"InstallLocation", 260, 0, 0, u""},  // known, not recorded
      {kMachineCode, u"ProductName", 6, win::ERROR_MORE_DATA, 6, u"zzzz"},
      {kMachineCode, u"NoSuchProperty", 260, win::ERROR_UNKNOWN_PROPERTY, 260, u"zzzz"},
      {kOtherCode, u"ProductName", 260, win::ERROR_UNKNOWN_PRODUCT, 260, u"zzzz"},
      {u"bad", u"ProductName", 260, win::ERROR_INVALID_PARAMETER, 260, u"zzzz"},
  };
  for (const Case& c : cases) {
    // The buffer is filled in advance with "zzzz", so any write made by a failing call would show.
    char16_t buffer[260] = u"zzzz";
    win::DWORD size = c.size;
    EXPECT_EQ(win::MsiGetProductInfoW(c.code, c.property, buffer, &size), c.result) << common::ToUtf8(c.property);
    EXPECT_EQ(size, c.size_after) << common::ToUtf8(c.property);
    EXPECT_EQ(std::u16string(buffer), c.buffer_after) << common::ToUtf8(c.property);
  }
}

TEST_F(Products, SourceListAddsOnceAndForceResolutionForgetsTheLastSource) {
  const std::u16string me = winhost::registry::CurrentUser();
  // A null user and an empty user both address the per-machine product, which is why the second
  // add, differing only in letter case, counts as already there.
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u"C:\\Setup"), 0u);
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMachineCode, u"", 0, u"c:\\setup"), 0u);  // already there
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u"Tessaly20.msi"), 0u);
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMineCode, me.c_str(), 0, u"/srv/share"), 0u);
  // kMineCode is registered only for the current user, so the per-machine lookup made with a null
  // user finds no product.
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMineCode, nullptr, 0, u"/srv/share"), win::ERROR_UNKNOWN_PRODUCT);
  // An options argument of 1 is refused here, as is an empty source.
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 1, u"x"), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u""), win::ERROR_INVALID_PARAMETER);

  // UpdateProduct hands the stored product to the callback and returns the callback's code; here
  // it plants a last-used source for ForceResolution to clear.
  ASSERT_EQ(winhost::registry::UpdateProduct(kMachineCode, u"", [](Product& p) {
    p.SetProperty(prop::kLastUsedSource, u"C:\\Old");
    return win::ERROR_SUCCESS;
  }), 0u);
  EXPECT_EQ(win::MsiSourceListForceResolutionW(kMachineCode, nullptr, 0), 0u);
  // kOtherCode belongs to another user, so ForceResolution with a null user cannot find it.
  EXPECT_EQ(win::MsiSourceListForceResolutionW(kOtherCode, nullptr, 0), win::ERROR_UNKNOWN_PRODUCT);

  const auto machine = winhost::registry::FindVisibleProduct(kMachineCode);
  ASSERT_TRUE(machine);
  // The sources keep the order in which they were added, with the case-only duplicate left out,
  // and ForceResolution emptied only LastUsedSource.
  EXPECT_EQ(machine->sources, (std::vector<std::u16string>{u"C:\\Setup", u"Tessaly20.msi"}));
  EXPECT_EQ(machine->Property(prop::kLastUsedSource), u"");
  EXPECT_EQ(winhost::registry::FindVisibleProduct(kMineCode)->sources, std::vector<std::u16string>{u"/srv/share"});
}

TEST_F(Products, RegisterReplacesAndUnregisterRemoves) {
  Product again = MakeProduct(kMachineCode, u"");
  again.SetProperty(prop::kProductName, u"Renamed");
  // Registering the same code and user again replaces the entry instead of adding one, so the
  // count stays 4 and the new name is read back.
  ASSERT_EQ(winhost::registry::RegisterProduct(again), 0u);
  std::vector<Product> all;
  ASSERT_EQ(winhost::registry::ReadProducts(&all), 0u);
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(winhost::registry::FindVisibleProduct(kMachineCode)->Property(prop::kProductName), u"Renamed");
  EXPECT_EQ(winhost::registry::UnregisterProduct(kMachineCode, u""), 0u);
  EXPECT_EQ(win::MsiQueryProductStateW(kMachineCode), win::INSTALLSTATE_UNKNOWN);
  // Unregistering an entry that is already gone reports ERROR_UNKNOWN_PRODUCT.
  EXPECT_EQ(winhost::registry::UnregisterProduct(kMachineCode, u""), win::ERROR_UNKNOWN_PRODUCT);
}

TEST_F(Products, WinhostProductsPrintsOneJsonObjectPerProduct) {
  const std::string tool = test_support::BuildDir() + "/bin/winhost";
  ASSERT_TRUE(test_support::FileExists(tool)) << tool;
  ASSERT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u"C:\\Setup"), 0u);
  // WINHOST_ROOT is passed explicitly to the child process so it reads the same temporary root.
  const auto result = test_support::Run({tool, "products"}, {"WINHOST_ROOT=" + root_.path()});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // Each product is one JSON object on one line. Properties that were never recorded print as
  // empty strings, and the backslash in the source is escaped, which takes four backslashes in
  // this C++ literal.
  EXPECT_NE(result.output.find("{\"ProductCode\":\"{00000000-0000-0000-0000-00000000000A}\",\"PackageCode\":\"\","
                               "\"Version\":\"1.2.3.4\",\"ProductName\":\"Sample\",\"InstallLocation\":\"\","
                               "\"InstallSource\":\"\",\"PackageName\":\"\",\"AssignmentType\":\"1\","
                               "\"LocalPackage\":\"\",\"Sources\":[\"C:\\\\Setup\"]}\n"),
            std::string::npos)
      << result.output;
  // --details adds the parts to the same object.
  const auto detailed = test_support::Run({tool, "products", "--details"}, {"WINHOST_ROOT=" + root_.path()});
  EXPECT_NE(detailed.output.find("\"Sources\":[\"C:\\\\Setup\"],\"RegOwner\":\"\","
                                 "\"RegCompany\":\"\",\"Features\":[],\"Components\":[]}\n"),
            std::string::npos)
      << detailed.output;
  EXPECT_EQ(std::count(detailed.output.begin(), detailed.output.end(), '\n'),
            std::count(result.output.begin(), result.output.end(), '\n'));
  // Four products give four lines, with or without --details.
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 4);
}

TEST_F(Products, WinhostProductsPrintsFeaturesComponentsAndUser) {
  ASSERT_EQ(winhost::registry::UpdateProduct(kMachineCode, u"", [](Product& p) {
    p.SetProperty(prop::kRegOwner, u"Ann \"A\" Smith");
    p.SetProperty(prop::kRegCompany, u"Tessaly Tests");
    p.features = {{u"Main", 3}, {u"Extra", 2}};
    p.components = {{u"Core", u"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F1}", u"C:\\Apps\\a.txt"}};
    return win::ERROR_SUCCESS;
  }), 0u);
  const auto result =
      test_support::Run({test_support::BuildDir() + "/bin/winhost", "products", "--details"},
                        {"WINHOST_ROOT=" + root_.path()});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The quotes in RegOwner are escaped, the features keep the order they were set in with their
  // states as numbers, and each component prints its name, id and key path.
  EXPECT_NE(result.output.find(
                "\"RegOwner\":\"Ann \\\"A\\\" Smith\","
                "\"RegCompany\":\"Tessaly Tests\",\"Features\":[{\"Feature\":\"Main\",\"State\":3},"
                "{\"Feature\":\"Extra\",\"State\":2}],\"Components\":[{\"Component\":\"Core\","
                "\"ComponentId\":\"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F1}\",\"KeyPath\":\"C:\\\\Apps\\\\a.txt\"}]}\n"),
            std::string::npos)
      << result.output;
}

TEST_F(Products, RecordsSurviveTheFileAndReregistration) {
  const std::u16string me = winhost::registry::CurrentUser();
  // Values with the format's own separators in them.
  const std::vector<winhost::registry::FeatureRecord> features{{u"Main", 3}, {u"Tab\tName", 2}};
  const std::vector<winhost::registry::ComponentRecord> components{
      {u"Core", u"{6D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F1}", u"/srv/a\tb\\c.txt"}, {u"NoGuid", u"", u"02:\\Key\\"}};
  ASSERT_EQ(winhost::registry::UpdateProduct(kMineCode, me, [&](Product& p) {
    p.features = features;
    p.components = components;
    p.SetProperty(prop::kRegOwner, u"Ann");
    return win::ERROR_SUCCESS;
  }), 0u);
  // Registering the product again (every installation does) keeps what it
  // does not carry itself; what it carries replaces.
  Product again = MakeProduct(kMineCode, me);
  again.SetProperty(prop::kRegCompany, u"New Company");
  ASSERT_EQ(winhost::registry::RegisterProduct(again), 0u);
  auto found = winhost::registry::FindProduct(kMineCode, me);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->features, features);
  EXPECT_EQ(found->components, components);
  EXPECT_EQ(found->Property(prop::kRegOwner), u"Ann");
  EXPECT_EQ(found->Property(prop::kRegCompany), u"New Company");
  // The per-machine product of the same code keeps its own (no) records.
  ASSERT_EQ(winhost::registry::RegisterProduct(MakeProduct(kMineCode, u"")), 0u);
  EXPECT_TRUE(winhost::registry::FindProduct(kMineCode, u"")->features.empty());
  EXPECT_EQ(winhost::registry::FindProduct(kMineCode, me)->features, features);

  struct Case {
    const char16_t* property;
    std::u16string expected;
  } cases[] = {{u"RegOwner", u"Ann"}, {u"RegCompany", u"New Company"}};
  for (const Case& c : cases) {
    char16_t buffer[64] = u"";
    win::DWORD size = 64;
    // The kMineCode product is now registered both per-machine and for the current user, and these
    // reads expect the current user's values.
    EXPECT_EQ(win::MsiGetProductInfoW(kMineCode, c.property, buffer, &size), 0u);
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
}

// A maintenance run registers the product again from wherever its package
// is now; the sources registered before (a copy kept for repairs) stay.
TEST(ProductRegistry, RegisteringAgainKeepsTheEarlierSources) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  Product first = MakeProduct(kMachineCode, u"");
  first.sources = {u"/tmp/downloads/"};
  // The first registration gives one source, and two more are added afterwards through the source
  // list.
  ASSERT_EQ(winhost::registry::RegisterProduct(first), 0u);
  ASSERT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u"C:\\Tessaly\\Setup"), 0u);
  ASSERT_EQ(win::MsiSourceListAddSourceW(kMachineCode, nullptr, 0, u"Tessaly20.msi"), 0u);

  Product again = MakeProduct(kMachineCode, u"");
  again.sources = {u"C:\\Windows\\Installer\\"};
  ASSERT_EQ(winhost::registry::RegisterProduct(again), 0u);
  // The registration's own source comes first, followed by the earlier sources in their original
  // order.
  EXPECT_EQ(winhost::registry::FindProduct(kMachineCode, u"")->sources,
            (std::vector<std::u16string>{u"C:\\Windows\\Installer\\", u"/tmp/downloads/", u"C:\\Tessaly\\Setup",
                                         u"Tessaly20.msi"}));
}

TEST(ProductRegistry, ARegistryWrittenBeforeRecordsReadsWithoutThem) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  std::filesystem::create_directories(root / "installer");
  // A file written by hand with a header line, a product section whose user field is empty, the
  // state and property lines, one source and an end line counting one section. The C++ literal
  // C:\\\\Setup is the escaped text C:\\Setup in the file, which reads back as C:\Setup.
  test_support::WriteFile(root / "installer/products",
                          "tessaly-state 1\n[product\t{00000000-0000-0000-0000-00000000000A}\t]\n*state\t5\n"
                          "ProductName\tOld\n*source\tC:\\\\Setup\nend 1\n");
  const auto product = winhost::registry::FindProduct(kMachineCode, u"");
  ASSERT_TRUE(product);
  EXPECT_EQ(product->Property(prop::kProductName), u"Old");
  EXPECT_EQ(product->sources, std::vector<std::u16string>{u"C:\\Setup"});
  EXPECT_TRUE(product->features.empty());
  EXPECT_TRUE(product->components.empty());
  // With no feature or component lines, the product still reads back with state 5 as
  // INSTALLSTATE_DEFAULT.
  EXPECT_EQ(win::MsiQueryProductStateW(kMachineCode), win::INSTALLSTATE_DEFAULT);
}

TEST(ProductRegistry, RecordsThatAreNotWellFormedAreLeftOut) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  std::filesystem::create_directories(root / "installer");
  // Feature lines are a state, an escaped tab and a name. Of the four feature lines, only
  // "2\tKept" survives: the one with no tab, the one with state 7 and the one with an empty name
  // are each dropped.
  test_support::WriteFile(root / "installer/products",
                          "tessaly-state 1\n[product\t{00000000-0000-0000-0000-00000000000A}\t]\n"
                          "*feature\tMain\n*feature\t7\\tOdd\n*feature\t3\\t\n*feature\t2\\tKept\n"
                          "*component\tOnlyId\\tguid\n*component\t\\t{G}\\tpath\n*component\tCore\\t\\tC:\\\\a\\tb\n"
                          "end 1\n");
  const auto product = winhost::registry::FindProduct(kMachineCode, u"");
  ASSERT_TRUE(product);
  EXPECT_EQ(product->features, (std::vector<winhost::registry::FeatureRecord>{{u"Kept", 2}}));
  // The key path is the last field and keeps any tab of its own.
  EXPECT_EQ(product->components, (std::vector<winhost::registry::ComponentRecord>{{u"Core", u"", u"C:\\a\tb"}}));
}

TEST(ProductRegistry, CorruptRegistryIsReportedAndSetAside) {
  test_support::TempDir root;
  const std::string file = root / "installer/products";
  std::filesystem::create_directories(root / "installer");
  // The file stops after the section header, with no end line, so it cannot be parsed.
  test_support::WriteFile(file, "tessaly-state 1\n[product\t{00000000-0000-0000-0000-00000000000A}\t]\n");  // cut short
  const auto result = test_support::Run({test_support::BuildDir() + "/bin/winhost", "products"},
                                        {"WINHOST_ROOT=" + root.path()});
  // The tool exits with 1 and says it set the file aside; the original is gone, and exactly one
  // products.corrupt-* file holds the old text, product code included.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("set aside"), std::string::npos) << result.output;
  EXPECT_FALSE(test_support::FileExists(file));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "installer"))
    if (entry.path().filename().string().rfind("products.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_NE(test_support::ReadFile(entry.path()).find("0000000A"), std::string::npos);
    }
  EXPECT_EQ(aside, 1);
}

}  // namespace
