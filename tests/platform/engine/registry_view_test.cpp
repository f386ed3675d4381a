// The registry view of a component's HKLM values on a 64-bit machine: the
// 64-bit view for a 64-bit component of a 64-bit package, the 32-bit view
// (WOW6432Node) for every other; written there, repaired there, removed
// from there.
#include <gtest/gtest.h>

#include "common/text.h"
#include "winhost_machine.h"

namespace {

using engine_test::WinhostMachine;
namespace registry = winhost::registry;

// Used for the build, the uninstall and the Products lookup.
constexpr const char* kProductCode = "{7D2E3F4A-5B6C-4D7E-8F90-A1B2C3D4E501}";
// Both components write here, each value named after its component.
constexpr const char* kKey = "Software\\Tessaly Tests\\Views";

// Win64 adds the 64-bit attribute; the value is [INSTALLDIR], so it must format to the install
// folder.
std::string ComponentXml(const std::string& id, const std::string& guid, bool win64) {
  return "<Component Id='" + id + "' Guid='" + guid + "'" + (win64 ? " Win64='yes'" : "") + "><File Id='" + id +
         "File' Name='" + id + ".txt' Source='payload.txt'/><RegistryValue Root='HKLM' Key='" + kKey + "' Name='" +
         id + "' Type='string' Value='[INSTALLDIR]'/></Component>\n";
}

// The x64 flag picks both the package name and a 64-bit build; Wide carries the 64-bit attribute,
// Narrow does not.
std::string BuildProduct(WinhostMachine& machine, bool x64) {
  const std::string content =
      std::string(" <Product Id='") + kProductCode +
      "' Name='Registry Views' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'"
      " UpgradeCode='{7D2E3F4A-5B6C-4D7E-8F90-A1B2C3D4E500}'>\n"
      "  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>\n"
      "  <Media Id='1' Cabinet='views.cab' EmbedCab='yes'/>\n"
      "  <Directory Id='TARGETDIR' Name='SourceDir'><Directory Id='ProgramFilesFolder'>"
      "<Directory Id='INSTALLDIR' Name='Views'>\n" +
      ComponentXml("Wide", "{7D2E3F4A-5B6C-4D7E-8F90-A1B2C3D4E502}", true) +
      ComponentXml("Narrow", "{7D2E3F4A-5B6C-4D7E-8F90-A1B2C3D4E503}", false) +
      "</Directory></Directory></Directory>\n"
      "  <Feature Id='Main' Level='1'><ComponentRef Id='Wide'/><ComponentRef Id='Narrow'/></Feature>\n"
      " </Product>\n";
  return machine.Build(x64 ? "views64" : "views32", content, x64);
}

// The opposite view, where the Wide value must not appear.
registry::View Other(registry::View view) {
  return view == registry::View::Bits64 ? registry::View::Bits32 : registry::View::Bits64;
}

TEST(RegistryViews, ValuesGoToTheirComponentsViewAndComeBackOutOfIt) {
  // wide is the view where Wide's value must land; Narrow always goes to the 32-bit view.
  struct Case {
    const char* what;
    bool x64;
    registry::View wide;
  } cases[] = {
      {"64-bit package", true, registry::View::Bits64},
      // The 64-bit attribute means nothing in a 32-bit package.
      {"32-bit package", false, registry::View::Bits32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinhostMachine machine;
    const std::string package = BuildProduct(machine, c.x64);
    // Both cases expect this path, trailing slash included, as each value.
    const std::string folder = machine.DriveC("Program Files (x86)/Views/");
    // Each value must be in its own view and absent from the other.
    auto expect_installed = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(machine.MachineValue(kKey, "Wide", c.wide), folder);
      EXPECT_EQ(machine.MachineValue(kKey, "Narrow", registry::View::Bits32), folder);
      EXPECT_EQ(machine.MachineValue(kKey, "Wide", Other(c.wide)), "");
      EXPECT_EQ(machine.MachineValue(kKey, "Narrow", registry::View::Bits64), "");
    };

    auto result = machine.Install(package);
    ASSERT_EQ(result.exit_code, 0) << result.log;
    expect_installed("install");

    // A repair puts each value back in its own view.
    for (const char* name : {"Wide", "Narrow"})
      for (const registry::View view : {registry::View::Bits32, registry::View::Bits64})
        (void)registry::DeleteValue(registry::Root::LocalMachine, common::FromUtf8(kKey), common::FromUtf8(name), view);
    result = machine.Install(package, {"REINSTALL=ALL", "REINSTALLMODE=omus"});
    ASSERT_EQ(result.exit_code, 0) << result.log;
    expect_installed("repair");

    result = machine.Uninstall(kProductCode);
    ASSERT_EQ(result.exit_code, 0) << result.log;
    // After uninstall neither value may remain in either view.
    for (const char* name : {"Wide", "Narrow"})
      for (const registry::View view : {registry::View::Bits32, registry::View::Bits64})
        EXPECT_EQ(machine.MachineValue(kKey, name, view), "") << name;
    EXPECT_EQ(machine.Products().find(kProductCode), std::string::npos);
  }
}

}  // namespace
