// A substitute machine of its own (a 64-bit profile), products built with
// wixl and installed on it by the winhost program run from a current folder
// of its own, and what the machine shows afterwards.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "registry/keys.h"
#include "support/test_support.h"

namespace engine_test {

class WinhostMachine {
 public:
  WinhostMachine();

  const std::string& root() const { return root_; }
  /// A host path beside the machine's folder: outside the machine, yet among
  /// its surroundings.
  std::string Beside(const std::string& name) const { return parent_ / name; }
  /// A host path on drive C:.
  std::string DriveC(const std::string& path) const { return root_ + "/drive_c/" + path; }

  /// Builds <name>.msi from the Product element's content (the Package
  /// element included) with wixl, for x64 when asked, then runs the SQL
  /// statements on it through the database layer.  Its path.
  std::string Build(const std::string& name, const std::string& product_content, bool x64,
                    const std::vector<std::string>& sql = {});

  struct Result {
    int exit_code = -1;  ///< the process status: the result code's low byte
    std::string log;     ///< the installer's log of the run
  };
  /// `winhost ARGS... --log FILE`-like runs of install and uninstall, in the
  /// machine's current folder.
  Result Install(const std::string& package, const std::vector<std::string>& properties = {});
  Result Uninstall(const std::string& product_code);
  /// The output of `winhost products`.
  std::string Products();

  /// Every path below the current folder and below the folder that holds
  /// WINHOST_ROOT (the machine's own folder left out), for showing that an
  /// installation changed nothing outside the machine.
  std::set<std::string> Surroundings() const;

  bool HasFile(const std::string& drive_c_path) const { return test_support::FileExists(DriveC(drive_c_path)); }
  /// A value of HKLM in one view, or "" when it is missing.
  std::string MachineValue(const std::string& key, const std::string& name, winhost::registry::View view) const;

 private:
  Result RunWinhost(std::vector<std::string> args);

  test_support::TempDir parent_;    // holds the machine and the current folder
  test_support::TempDir packages_;  // packages and logs, apart from both
  std::string root_;
  std::string current_folder_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
  test_support::ScopedEnv ui_env_;
  int runs_ = 0;
};

}  // namespace engine_test
