// Small installer packages whose custom actions call the real
// MsiDownload2.so, built with wixl, and installed with `winhost install`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace action_tests {

/// One library call: a type-51 row that sets `data_property` to `data`
/// (formatted by the installer), then the library's `entry`.
struct Step {
  std::string entry;                              ///< "_Locate@4" ...
  std::string data;                               ///< formatted text for the data property
  std::string data_property = "CustomActionData";
  std::string condition;                          ///< empty: always
  bool check = false;                             ///< the result fails the installation
  /// The Binary row called: the library itself, or the export caller
  /// (export_caller.cpp), whose data property is "ExportCalls".
  bool through_caller = false;
};

/// A step that calls exports through the export caller, in order, while the
/// library stays loaded: each call is {entry, data}.
Step CallExports(const std::vector<std::pair<std::string, std::string>>& calls, std::string condition = "");

struct Package {
  std::vector<Step> steps;
  std::map<std::string, std::string> properties;  ///< Property table rows
  std::string product_code = "{6C1B5F0E-6A51-4A43-9C1D-6B2F1B7E0A11}";
  std::string product_name = "Tessaly 2.0";
  std::vector<std::string> sql;                   ///< run on the built package (msibuild -q)
};

/// Writes the package into `folder` and returns its path ("" when wixl failed;
/// `error` then holds its output).
std::string BuildPackage(const test_support::TempDir& folder, const Package& package, std::string* error = nullptr);

struct InstallResult {
  int exit_code = -1;
  std::string output;                              ///< winhost's own output
  std::string log;                                 ///< the verbose log
  std::map<std::string, std::string> properties;   ///< the execute sequence's property dump

  /// Lines of the log that contain `text`.
  std::vector<std::string> LinesWith(const std::string& text) const;
  bool HasProperty(const std::string& name) const { return properties.count(name) != 0; }
};

/// The machine a test installs on: its own WINHOST_ROOT and temporary folder.
class Machine {
 public:
  Machine();
  const std::string& root() const { return root_.path(); }
  std::string temp_folder() const { return temp_.path(); }
  /// Environment entries for programs run on this machine.
  std::vector<std::string> Environment() const;

  /// `winhost install --log ... [--ui LEVEL] package PROPERTY=VALUE...`.
  InstallResult Install(const std::string& package, const std::vector<std::string>& properties,
                        const std::vector<std::string>& extra_env = {}, const std::string& ui_level = "") const;

 private:
  test_support::TempDir root_;
  test_support::TempDir temp_;
  test_support::TempDir logs_;
  mutable int runs_ = 0;
};

/// Properties of a log's property dump ("Property(S): NAME = VALUE").
std::map<std::string, std::string> ExecutePropertyDump(const std::string& log);

}  // namespace action_tests
