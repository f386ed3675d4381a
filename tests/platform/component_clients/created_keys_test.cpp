// Registry keys an installation created go when their last value does,
// with the parents it created that are left empty; keys that were there
// before, or that still hold something, stay.
#include <gtest/gtest.h>

#include <filesystem>

#include "client_products.h"
#include "common/text.h"
#include "product_fixture.h"
#include "registry/keys.h"
#include "support/test_support.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
using clients_test::Machine;

// One and Two both write into ...\Deep\Deeper, each from its own feature, so removing either
// feature leaves a value in that key. One also writes a per-user value under HKCU.
const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Keys' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='2D4F6A8C-1B3E-4C5D-9E7F-8A9B0C1D2E3F'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Keys'>
     <Component Id='One' Guid='2D4F6A8C-1B3E-4C5D-9E7F-8A9B0C1D2E01'>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Keys\Deep\Deeper' Name='One' Type='string' Value='1' KeyPath='yes'/>
      <RegistryValue Root='HKCU' Key='Software\Tessaly Tests\Keys\User' Name='Three' Type='string' Value='3'/>
     </Component>
     <Component Id='Two' Guid='2D4F6A8C-1B3E-4C5D-9E7F-8A9B0C1D2E02'>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Keys\Deep\Deeper' Name='Two' Type='integer' Value='2' KeyPath='yes'/>
     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='First' Level='1'><ComponentRef Id='One'/></Feature>
  <Feature Id='Second' Level='1'><ComponentRef Id='Two'/></Feature>
 </Product>
</Wix>
)";

// Each constant is the parent of the next; together they are the chain the installation creates
// down to the key holding the values.
constexpr char16_t kTests[] = u"Software\\Tessaly Tests";
constexpr char16_t kKeys[] = u"Software\\Tessaly Tests\\Keys";
constexpr char16_t kDeep[] = u"Software\\Tessaly Tests\\Keys\\Deep";
constexpr char16_t kDeeper[] = u"Software\\Tessaly Tests\\Keys\\Deep\\Deeper";

// The package gets the same FailOnRequest error action as the client products, so FAILIT=1 makes
// an installation or removal fail and roll back.
std::string BuildKeysProduct(const std::string& folder) {
  std::filesystem::create_directories(folder);
  EXPECT_EQ(test_support::BuildWithWixl(folder, "keys", kWxs), "");
  const std::string package = folder + "/keys.msi";
  files_test::EditPackage(package, {
      "INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('FailOnRequest', 19, 'Stopped on purpose.')",
      "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('FailOnRequest', 'FAILIT', 6590)",
  });
  return package;
}

// A key (name empty) or a value written by someone other than the installer.
struct Foreign {
  const char16_t* key;
  const char16_t* name;
};

// A failing ASSERT here ends only Write, and the test goes on. Every foreign value holds "mine".
void Write(const std::vector<Foreign>& entries) {
  for (const Foreign& entry : entries) {
    if (*entry.name)
      ASSERT_EQ(registry::SetValue(registry::Root::LocalMachine, entry.key, entry.name, registry::Value::String(u"mine")), 0u);
    else
      ASSERT_EQ(registry::CreateKey(registry::Root::LocalMachine, entry.key), 0u);
  }
}

bool Key(const char16_t* key) { return clients_test::MachineKey(key); }

// Case by case: with nothing there before, the chain from kTests down goes and only Software
// stays. A pre-existing empty kTests stays while kKeys goes. A foreign value in kKeys keeps kKeys
// while kDeep goes. A value added to kDeep after installing keeps kDeep while kDeeper goes. A
// child key added under kDeeper keeps kDeeper.
TEST(CreatedKeys, RemovalTakesTheKeysItEmptiedThatTheInstallationCreated) {
  struct Case {
    const char* name;
    std::vector<Foreign> before_install;
    std::vector<Foreign> after_install;
    std::vector<const char16_t*> kept;
    std::vector<const char16_t*> gone;
  } const cases[] = {
      {"nothing there before", {}, {}, {u"Software"}, {kTests}},
      {"an empty key there before", {{kTests, u""}}, {}, {kTests}, {kKeys}},
      {"a key with a value there before", {{kKeys, u"Foreign"}}, {}, {kKeys}, {kDeep}},
      {"a value added since", {}, {{kDeep, u"Mine"}}, {kDeep}, {kDeeper}},
      {"a subkey added since", {}, {{u"Software\\Tessaly Tests\\Keys\\Deep\\Deeper\\Child", u""}}, {kDeeper}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Machine per case gives each case an empty registry and its own package.
    Machine machine;
    const std::string package = BuildKeysProduct(machine.Packages() + "/keys");
    Write(c.before_install);
    ASSERT_EQ(machine.Install(package, "ALLUSERS=1"), 0u) << machine.Log();
    ASSERT_TRUE(clients_test::MachineValue(kDeeper, u"Two"));
    // One's per-user value must exist here, so the later check that HKCU has no kTests shows that
    // the removal took the per-user keys it created as well.
    ASSERT_TRUE(registry::KeyExists(registry::Root::CurrentUser, u"Software\\Tessaly Tests\\Keys\\User"));
    Write(c.after_install);

    ASSERT_EQ(machine.Install(package, "REMOVE=ALL"), 0u) << machine.Log();
    EXPECT_FALSE(clients_test::MachineValue(kDeeper, u"One"));
    EXPECT_FALSE(clients_test::MachineValue(kDeeper, u"Two"));
    for (const char16_t* key : c.kept) EXPECT_TRUE(Key(key)) << common::ToUtf8(key);
    for (const char16_t* key : c.gone) EXPECT_FALSE(Key(key)) << common::ToUtf8(key);
    // Foreign values written before the installation must survive its removal.
    for (const Foreign& entry : c.before_install) {
      if (*entry.name) { EXPECT_TRUE(clients_test::MachineValue(entry.key, entry.name)); }
    }
    // The user's hive had nothing of it before either.
    EXPECT_EQ(registry::KeyExists(registry::Root::CurrentUser, kTests), false);
  }
}

TEST(CreatedKeys, AKeyStaysWhileAnotherComponentsValueIsInItAndComesBackOnRollback) {
  Machine machine;
  const std::string package = BuildKeysProduct(machine.Packages() + "/keys");
  ASSERT_EQ(machine.Install(package, "ALLUSERS=1"), 0u);

  // Removing feature First takes value One and the per-user value. Deeper stays because Two's
  // value is still in it, while the per-user chain, left empty, goes.
  ASSERT_EQ(machine.Install(package, "REMOVE=First"), 0u) << machine.Log();
  EXPECT_FALSE(clients_test::MachineValue(kDeeper, u"One"));
  EXPECT_TRUE(clients_test::MachineValue(kDeeper, u"Two"));
  EXPECT_FALSE(registry::KeyExists(registry::Root::CurrentUser, kTests));

  // A removal that fails after the values went puts keys and values back.
  ASSERT_EQ(machine.Install(package, "REMOVE=ALL FAILIT=1"), 1603u);
  EXPECT_TRUE(clients_test::MachineValue(kDeeper, u"Two"));
  // After rolling back, the product is still registered.
  EXPECT_EQ(machine.ListedProducts(), std::set<std::string>{"Keys"});

  // ... and remembers them as its own: the removal that succeeds takes them.
  ASSERT_EQ(machine.Install(package, "REMOVE=ALL"), 0u) << machine.Log();
  // The successful removal now takes the whole chain it created, leaving Software. Nothing stays
  // registered or lands outside the machine.
  EXPECT_FALSE(Key(kTests));
  EXPECT_TRUE(Key(u"Software"));
  EXPECT_EQ(machine.ListedProducts(), std::set<std::string>{});
  EXPECT_EQ(machine.Outside(), std::vector<std::string>{});
}

}  // namespace
