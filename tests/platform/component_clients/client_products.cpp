// The client products and their machine.
#include "client_products.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/text.h"
#include "product_fixture.h"
#include "registry/keys.h"
#include "registry/products.h"
#include "win/msi.h"

namespace clients_test {
namespace {

namespace fs = std::filesystem;
namespace registry = winhost::registry;

// Machine::Build fills in the @NAME@, @VERSION@, @UPGRADE@, @OWN@ and @DATA@ marks. The Shared
// component's GUID here is fixed; in the built package its ComponentId is replaced by
// ClientSpec::shared_id.
const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Client @NAME@' Language='1033' Version='@VERSION@' Manufacturer='Tessaly Tests'
          UpgradeCode='@UPGRADE@'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <MajorUpgrade DowngradeErrorMessage='A newer build of [ProductName] is already installed.'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Client @NAME@'>
     <Component Id='Own' Guid='@OWN@'>
      <File Id='own' Name='own.txt' Source='own.txt' KeyPath='yes'/>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Client @NAME@' Name='Own' Type='string' Value='[INSTALLDIR]'/>
     </Component>
     <Directory Id='DATADIR' Name='data'>
      <Component Id='Data' Guid='@DATA@'><File Id='data' Name='data.txt' Source='data.txt' KeyPath='yes'/></Component>
     </Directory>
    </Directory>
   </Directory>
   <Directory Id='CommonFilesFolder'>
    <Directory Id='SHAREDDIR' Name='Tessaly Shared'>
     <Component Id='Shared' Guid='7B1D5E3A-0C2F-4B6E-9A1D-3E5F7A9C2B41'>
      <File Id='shared' Name='shared.txt' Source='shared.txt' KeyPath='yes'/>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Shared' Name='Users' Type='string' Value='clients'/>
     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='Own'/><ComponentRef Id='Data'/></Feature>
  <Feature Id='SharedPart' Level='1'><ComponentRef Id='Shared'/></Feature>
 </Product>
</Wix>
)";

// Every occurrence is replaced. Searching again from just past the inserted text means a
// replacement that contains `from` is not replaced a second time.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A GUID of the client's own, its last digits told apart by `tag`.
std::string Guid(const std::string& name, const std::string& tag) {
  // The tag gives two hex digits and the name two more, completing the last group: Guid("B", "01")
  // ends in "0E1F2A3B010B". Any name other than A or B gets "0C".
  return "5E2A7C1B-3D4F-4A6B-8C9D-0E1F2A3B" + tag + (name == "A" ? "0A" : name == "B" ? "0B" : "0C");
}

}  // namespace

// dir_ is declared before the environment guards, so its path exists when they are set. The
// current folder moves into <dir>/cwd, so stray relative writes land where Outside() reports them.
Machine::Machine()
    : root_env_("WINHOST_ROOT", dir_ / "machine"), arch_env_("WINHOST_ARCH", "amd64"), ui_env_("WINHOST_UI", "script") {
  fs::create_directories(dir_ / "cwd");
  previous_cwd_ = fs::current_path().string();
  fs::current_path(dir_ / "cwd");
}

// This body runs before the members are destroyed, so the current folder leaves the scratch folder
// before dir_ removes it.
Machine::~Machine() { fs::current_path(previous_cwd_); }

// Each name and version gets its own folder, so building a client at another version keeps earlier
// packages. The source files go beside the wxs, which names them relatively. Shared's ComponentId
// and permanent attribute are set by editing the built package, not the wxs.
std::string Machine::Build(const ClientSpec& spec) {
  const std::string folder = Packages() + "/" + spec.name + "-" + spec.version;
  fs::create_directories(folder);
  std::string wxs = kWxs;
  Replace(wxs, "@NAME@", spec.name);
  Replace(wxs, "@VERSION@", spec.version);
  Replace(wxs, "@UPGRADE@", Guid(spec.name, "FF"));
  Replace(wxs, "@OWN@", Guid(spec.name, "01"));
  Replace(wxs, "@DATA@", Guid(spec.name, "02"));
  test_support::WriteFile(folder + "/own.txt", "own of " + spec.name + " " + spec.version);
  test_support::WriteFile(folder + "/data.txt", "data of " + spec.name);
  test_support::WriteFile(folder + "/shared.txt", "shared");
  // A non-empty result fails the test, but the package path is still returned and used.
  EXPECT_EQ(test_support::BuildWithWixl(folder, "client", wxs), "");
  const std::string package = folder + "/client.msi";
  std::vector<std::string> edits = {"UPDATE `Component` SET `ComponentId` = '" + spec.shared_id +
                                    "' WHERE `Component` = 'Shared'"};
  if (spec.shared_permanent) edits.push_back("UPDATE `Component` SET `Attributes` = 16 WHERE `Component` = 'Shared'");
  // An error action at the end of the execute sequence, run when FAILIT is set.
  edits.push_back("INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('FailOnRequest', 19, 'Stopped on purpose.')");
  edits.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('FailOnRequest', 'FAILIT', 6590)");
  files_test::EditPackage(package, edits);
  return package;
}

// The log covers only this call: logging starts before MsiInstallProductW and stops after it. log_
// is then replaced, so Log() shows the latest Install alone.
unsigned Machine::Install(const std::string& package, const std::string& command_line) {
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
  const std::string log = dir_ / "install.log";
  win::MsiEnableLogW(0x1C4F, common::FromUtf8(log).c_str(), 0);
  const unsigned result = win::MsiInstallProductW(common::FromUtf8(package).c_str(), common::FromUtf8(command_line).c_str());
  win::MsiEnableLogW(0, nullptr, 0);
  log_ = test_support::ReadFile(log);
  return result;
}

// Removes the first registered product whose ProductName is "Client <name>". When none matches,
// the failure is recorded and 0 is returned, so a caller expecting 0 still sees the test fail.
unsigned Machine::Remove(const std::string& name) {
  std::vector<registry::Product> products;
  registry::ReadProducts(&products);
  for (const registry::Product& product : products)
    if (product.Property(registry::product_property::kProductName) == common::FromUtf8("Client " + name))
      return win::MsiConfigureProductW(product.product_code.c_str(), 0, win::INSTALLSTATE_ABSENT);
  ADD_FAILURE() << "Client " << name << " is not installed";
  return 0;
}

// Runs `winhost products` and takes each value after "ProductName":" up to the next quote. Output
// holding {"ProductName":"Client A"} gives "Client A". A name listed twice appears once in the
// set.
std::set<std::string> Machine::ListedProducts() const {
  const auto listed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "products"});
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  std::set<std::string> names;
  const std::string field = "\"ProductName\":\"";
  for (std::size_t at = listed.output.find(field); at != std::string::npos; at = listed.output.find(field, at + 1)) {
    const std::size_t start = at + field.size();
    names.insert(listed.output.substr(start, listed.output.find('"', start) - start));
  }
  return names;
}

// Skips paths under the machine root or the packages folder, the install log and the cwd folder
// itself. A file written into cwd is therefore reported.
std::vector<std::string> Machine::Outside() const {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    const std::string path = entry.path().string();
    if (path.starts_with(Root()) || path.starts_with(Packages()) || path == dir_ / "install.log") continue;
    if (path != dir_ / "cwd") paths.push_back(path);
  }
  return paths;
}

// Only whether GetValue returns 0 matters; the value read is dropped.
bool MachineValue(const std::u16string& key, const std::u16string& name) {
  registry::Value value;
  return registry::GetValue(registry::Root::LocalMachine, key, name, &value) == 0;
}

bool MachineKey(const std::u16string& key) { return registry::KeyExists(registry::Root::LocalMachine, key); }

}  // namespace clients_test
