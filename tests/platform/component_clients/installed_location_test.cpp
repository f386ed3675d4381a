// A product installed into a folder its command line chose is found there
// again by its removal and its repairs, which do not repeat that folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "client_products.h"
#include "common/text.h"
#include "registry/keys.h"
#include "registry/products.h"
#include "support/test_support.h"

namespace {

using clients_test::ClientSpec;
using clients_test::Machine;
using test_support::FileExists;

struct Case {
  const char* name;
  const char* later;  // the command line after the installation: "" removes the product
  bool installed;     // the product's files are at the chosen folder afterwards
};

TEST(InstalledLocation, RemovalAndRepairFindTheFolderTheInstallationChose) {
  const Case cases[] = {
      {"removal", "", false},
      {"removal through its package", "REMOVE=ALL", false},
      {"repair", "REINSTALL=ALL REINSTALLMODE=omus", true},
      {"repair naming another folder", "REINSTALL=ALL INSTALLDIR=\"@DRIVE@/Other Place/\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    const std::string package = machine.Build(ClientSpec{});
    const std::string chosen = machine.Drive() + "/Chosen Place";
    ASSERT_EQ(machine.Install(package, "INSTALLDIR=\"" + chosen + "/\""), 0u) << machine.Log();
    ASSERT_TRUE(FileExists(chosen + "/own.txt"));
    ASSERT_TRUE(FileExists(chosen + "/data/data.txt"));
    ASSERT_FALSE(FileExists(machine.InstallDir("A")));
    // A repair has something to put back.
    std::filesystem::remove(chosen + "/own.txt");
    std::filesystem::remove(chosen + "/data/data.txt");

    std::string later = c.later;
    if (const auto at = later.find("@DRIVE@"); at != std::string::npos) later.replace(at, 7, machine.Drive());
    const unsigned result = later.empty() ? machine.Remove("A") : machine.Install(package, later);
    ASSERT_EQ(result, 0u) << machine.Log();

    EXPECT_EQ(FileExists(chosen + "/own.txt"), c.installed);
    EXPECT_EQ(FileExists(chosen + "/data/data.txt"), c.installed);
    EXPECT_EQ(FileExists(chosen), c.installed);  // an emptied folder goes with the product
    EXPECT_EQ(clients_test::MachineValue(u"Software\\Tessaly Tests\\Client A", u"Own"), c.installed);
    if (c.installed) {
      EXPECT_EQ(test_support::ReadFile(chosen + "/own.txt"), "own of A 1.0.0");
      // [INSTALLDIR] is the folder the product is in.
      winhost::registry::Value own;
      EXPECT_EQ(winhost::registry::GetValue(winhost::registry::Root::LocalMachine, u"Software\\Tessaly Tests\\Client A",
                                            u"Own", &own),
                0u);
      EXPECT_EQ(common::ToUtf8(own.text), chosen + "/");
      EXPECT_EQ(machine.ListedProducts(), std::set<std::string>{"Client A"});
    }
    EXPECT_FALSE(FileExists(machine.InstallDir("A")));
    EXPECT_FALSE(FileExists(machine.Drive() + "/Other Place"));
    EXPECT_EQ(machine.Outside(), std::vector<std::string>{});
  }
}

}  // namespace

// A registration whose key paths lead off the machine's drive (edited, or
// written elsewhere) is not followed: the removal works in the package's
// own folders and leaves the files there alone.
TEST(InstalledLocation, KeyPathsOffTheDriveAreNotFollowed) {
  for (const char* decoy : {"@PACKAGES@/decoy/", "@DRIVE@/../../packages/decoy/"}) {
    SCOPED_TRACE(decoy);
    Machine machine;
    const std::string package = machine.Build(ClientSpec{});
    ASSERT_EQ(machine.Install(package), 0u) << machine.Log();
    std::string folder = decoy;
    if (folder.starts_with("@PACKAGES@")) folder.replace(0, 10, machine.Packages());
    if (folder.starts_with("@DRIVE@")) folder.replace(0, 7, machine.Drive());
    std::filesystem::create_directories(machine.Packages() + "/decoy/data");
    test_support::WriteFile(machine.Packages() + "/decoy/own.txt", "not the product's");
    test_support::WriteFile(machine.Packages() + "/decoy/data/data.txt", "not the product's");
    std::vector<winhost::registry::Product> products;
    ASSERT_EQ(winhost::registry::ReadProducts(&products), 0u);
    ASSERT_EQ(products.size(), 1u);
    ASSERT_EQ(winhost::registry::UpdateProduct(products[0].product_code, products[0].user,
                                               [&](winhost::registry::Product& product) {
                                                 for (auto& component : product.components)
                                                   if (component.id == u"Own" || component.id == u"Data")
                                                     component.key_path = common::FromUtf8(
                                                         folder + (component.id == u"Own" ? "own.txt" : "data/data.txt"));
                                                 return 0u;
                                               }),
              0u);

    ASSERT_EQ(machine.Remove("A"), 0u) << machine.Log();
    EXPECT_FALSE(FileExists(machine.InstallDir("A")));
    EXPECT_TRUE(FileExists(machine.Packages() + "/decoy/own.txt"));
    EXPECT_TRUE(FileExists(machine.Packages() + "/decoy/data/data.txt"));
    EXPECT_EQ(machine.ListedProducts(), std::set<std::string>{});
  }
}
