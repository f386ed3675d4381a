// Components the installer keeps: permanent ones (attribute 16) stay through
// a feature's removal and the product's; one without a ComponentId is not
// registered, so neither repaired nor removed.  The product itself comes
// and goes as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/text.h"
#include "winhost_machine.h"

namespace {

using engine_test::WinhostMachine;
namespace registry = winhost::registry;

// Used to build the product, to uninstall it and to find it in the Products listing.
constexpr const char* kProductCode = "{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E01}";
// Every component writes a value under this one HKLM key, named after itself and holding its own
// id.
constexpr const char* kKey = "Software\\Tessaly Tests\\Components";

// One component with one file copied from payload.txt and one string value; an empty guid gives
// the component no ComponentId, which is how Unregistered is made.
std::string ComponentXml(const std::string& id, const std::string& guid, const std::string& file) {
  return "<Component Id='" + id + "' Guid='" + guid + "'><File Id='" + id + "File' Name='" + file +
         "' Source='payload.txt'/><RegistryValue Root='HKLM' Key='" + kKey + "' Name='" + id +
         "' Type='string' Value='" + id + "'/></Component>\n";
}

// Main holds Plain, Permanent and Unregistered; Extra (in extra/) holds
// ExtraPermanent and ExtraPlain.  wixl cannot mark a component permanent:
// the database layer does.
std::string BuildProduct(WinhostMachine& machine) {
  // Five components: three under Kept for feature Main, two under Kept/extra for feature Extra;
  // Unregistered gets the empty Guid.
  const std::string content =
      std::string(" <Product Id='") + kProductCode +
      "' Name='Kept Components' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'"
      " UpgradeCode='{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E00}'>\n"
      "  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>\n"
      "  <Media Id='1' Cabinet='kept.cab' EmbedCab='yes'/>\n"
      "  <Directory Id='TARGETDIR' Name='SourceDir'><Directory Id='ProgramFilesFolder'>"
      "<Directory Id='INSTALLDIR' Name='Kept'>\n" +
      ComponentXml("Plain", "{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E02}", "plain.txt") +
      ComponentXml("Permanent", "{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E03}", "permanent.txt") +
      ComponentXml("Unregistered", "", "unregistered.txt") + "<Directory Id='EXTRADIR' Name='extra'>\n" +
      ComponentXml("ExtraPermanent", "{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E04}", "extrapermanent.txt") +
      ComponentXml("ExtraPlain", "{6C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E05}", "extraplain.txt") +
      "</Directory></Directory></Directory></Directory>\n"
      "  <Feature Id='Main' Level='1'><ComponentRef Id='Plain'/><ComponentRef Id='Permanent'/>"
      "<ComponentRef Id='Unregistered'/></Feature>\n"
      "  <Feature Id='Extra' Level='1'><ComponentRef Id='ExtraPermanent'/><ComponentRef Id='ExtraPlain'/></Feature>\n"
      " </Product>\n";
  // A 32-bit build whose two SQL statements set Attributes to 16 on Permanent and ExtraPermanent
  // after compiling.
  return machine.Build("kept", content, false,
                       {"UPDATE `Component` SET `Attributes` = 16 WHERE `Component` = 'Permanent'",
                        "UPDATE `Component` SET `Attributes` = 16 WHERE `Component` = 'ExtraPermanent'"});
}

// Each component's file relative to the 32-bit program files folder; ExpectComponents and Damage
// both walk this map.
const std::map<std::string, std::string> kFiles{{"Plain", "Kept/plain.txt"},
                                                {"Permanent", "Kept/permanent.txt"},
                                                {"Unregistered", "Kept/unregistered.txt"},
                                                {"ExtraPermanent", "Kept/extra/extrapermanent.txt"},
                                                {"ExtraPlain", "Kept/extra/extraplain.txt"}};

// The package is 32-bit, so its files land under Program Files (x86).
std::string ProgramFiles(const std::string& path) { return "Program Files (x86)/" + path; }

// What each component left: its file and its value, or neither.
void ExpectComponents(WinhostMachine& machine, const std::set<std::string>& present) {
  // For each component the file and the value must both be present or both absent; a missing value
  // reads as "".
  for (const auto& [component, file] : kFiles) {
    const bool expected = present.count(component) > 0;
    EXPECT_EQ(machine.HasFile(ProgramFiles(file)), expected) << component;
    // The 32-bit view, since the package is not built as x64.
    EXPECT_EQ(machine.MachineValue(kKey, component, registry::View::Bits32), expected ? component : "") << component;
  }
}

// Deletes every file and value; the delete result is ignored, so already missing entries do not
// matter.
void Damage(WinhostMachine& machine) {
  for (const auto& [component, file] : kFiles) {
    std::filesystem::remove(machine.DriveC(ProgramFiles(file)));
    (void)registry::DeleteValue(registry::Root::LocalMachine, common::FromUtf8(kKey), common::FromUtf8(component),
                                registry::View::Bits32);
  }
}

// One action on the machine: what labels the trace, run performs it, present is the set of
// components expected afterwards, registered says whether the product code must appear in
// Products.
struct Step {
  const char* what;
  std::function<WinhostMachine::Result(WinhostMachine&, const std::string& package)> run;
  std::set<std::string> present;
  bool registered;
};

const std::set<std::string> kAll{"Plain", "Permanent", "Unregistered", "ExtraPermanent", "ExtraPlain"};

TEST(KeptComponents, RemovalRepairAndRegistrationFollowEachComponentsKind) {
  // First sequence: removing Extra drops ExtraPlain only, and uninstall leaves the two permanent
  // components and Unregistered. Second: the repair after Damage restores all but Unregistered, so
  // uninstall then leaves only the two permanent ones.
  const std::vector<std::vector<Step>> sequences{
      {
          {"install", [](auto& m, auto& p) { return m.Install(p, {}); }, kAll, true},
          {"removal of the feature Extra", [](auto& m, auto& p) { return m.Install(p, {"REMOVE=Extra"}); },
           {"Plain", "Permanent", "Unregistered", "ExtraPermanent"}, true},
          {"uninstall", [](auto& m, auto&) { return m.Uninstall(kProductCode); },
           {"Permanent", "Unregistered", "ExtraPermanent"}, false},
      },
      {
          {"install", [](auto& m, auto& p) { return m.Install(p, {}); }, kAll, true},
          {"repair of every file and value",
           [](auto& m, auto& p) {
             Damage(m);
             return m.Install(p, {"REINSTALL=ALL", "REINSTALLMODE=omus"});
           },
           {"Plain", "Permanent", "ExtraPermanent", "ExtraPlain"}, true},
          {"uninstall", [](auto& m, auto&) { return m.Uninstall(kProductCode); }, {"Permanent", "ExtraPermanent"},
           false},
      },
  };
  for (const auto& sequence : sequences) {
    WinhostMachine machine;
    const std::string package = BuildProduct(machine);
    // Taken once after building; every step is compared with it, so no step may change the
    // surroundings.
    const auto surroundings = machine.Surroundings();
    for (const Step& step : sequence) {
      SCOPED_TRACE(step.what);
      const WinhostMachine::Result result = step.run(machine, package);
      // An ASSERT, so a failed step stops the sequence before its expectations run.
      ASSERT_EQ(result.exit_code, 0) << result.log;
      ExpectComponents(machine, step.present);
      EXPECT_EQ(machine.Products().find(kProductCode) != std::string::npos, step.registered) << machine.Products();
      EXPECT_EQ(machine.Surroundings(), surroundings);
    }
  }
}

}  // namespace
