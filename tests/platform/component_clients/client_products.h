// Client products for the component tests: wixl products of one machine
// that share a component, and the machine they are installed on.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace clients_test {

/// How one client product is built.  Each client `name` ("A", "B") has
/// its own product family and, in INSTALLDIR "Client <name>" below
/// ProgramFilesFolder, own.txt (component Own, with the value
/// HKLM\Software\Tessaly Tests\Client <name>\Own = [INSTALLDIR]) and
/// data\data.txt (component Data), both of feature Main.  Every client has
/// the component Shared (feature SharedPart): shared.txt in
/// CommonFilesFolder\Tessaly Shared and the value
/// HKLM\Software\Tessaly Tests\Shared\Users, with the ComponentId
/// `shared_id`.
struct ClientSpec {
  std::string name = "A";
  std::string version = "1.0.0";
  std::string shared_id = "{7B1D5E3A-0C2F-4B6E-9A1D-3E5F7A9C2B41}";
  bool shared_permanent = false;  ///< Shared gets the permanent attribute (16)
};

/// A scratch machine: WINHOST_ROOT at <dir>/machine (amd64, scripted UI),
/// packages built in <dir>/packages, and the current folder moved to
/// <dir>/cwd while it lives, so that a test can see that nothing is written
/// beside the machine.
class Machine {
 public:
  Machine();
  ~Machine();

  std::string Build(const ClientSpec& spec);
  /// MsiInstallProductW at the silent level; the verbose log is kept.
  unsigned Install(const std::string& package, const std::string& command_line = "");
  /// MsiConfigureProductW(INSTALLSTATE_ABSENT) of the product named
  /// "Client <name>".
  unsigned Remove(const std::string& name);

  std::string Root() const { return dir_ / "machine"; }
  /// A folder for packages, beside the machine.
  std::string Packages() const { return dir_ / "packages"; }
  std::string Drive() const { return Root() + "/drive_c"; }
  std::string InstallDir(const std::string& name) const { return Drive() + "/Program Files (x86)/Client " + name; }
  std::string SharedFile() const { return Drive() + "/Program Files (x86)/Common Files/Tessaly Shared/shared.txt"; }
  const std::string& Log() const { return log_; }

  /// The ProductName of every product `winhost products` lists.
  std::set<std::string> ListedProducts() const;
  /// Every path below the scratch folder outside the machine's root and
  /// the packages, and below the current folder.
  std::vector<std::string> Outside() const;

 private:
  test_support::TempDir dir_;
  test_support::ScopedEnv root_env_, arch_env_, ui_env_;
  std::string previous_cwd_;
  std::string log_;
};

/// Whether the value HKLM\<key>\<name> is there, in the test's own
/// (32-bit) view, where these 32-bit packages write.
bool MachineValue(const std::u16string& key, const std::u16string& name);
bool MachineKey(const std::u16string& key);

}  // namespace clients_test
