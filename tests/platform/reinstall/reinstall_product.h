// The reinstall tests' product: a wixl package with versioned programs,
// unversioned files with and without a hash, and registry values in every
// kind of root; what its installation leaves, and ways to change it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "product_fixture.h"
#include "registry/keys.h"
#include "support/test_support.h"

namespace reinstall_test {

/// The programs built with version resources (tests/platform/reinstall).
std::string Program(const std::string& name);

/// Builds product.msi in `dir`: in INSTALLDIR "Reinstall Product" the
/// programs old.exe, same.exe, new.exe and gone.exe (version 2.0.0.0 in the
/// File table, no hash), data.txt (with its MsiFileHash row), notes.txt and
/// log.txt (without); and the registry values Machine (HKLM), User (HKCU),
/// Scoped (by the installation's scope) under Software\Tessaly Tests\Reinstall
/// and Classes under the classes key TessalyReinstall.Document.
std::string BuildProduct(const test_support::TempDir& dir);

/// Runs SQL statements on a package through the database layer.
using files_test::EditPackage;

/// Gives the package another package code (summary property 9).
void SetPackageCode(const std::string& package, const std::string& code);

/// Each installed file's name and the bytes the package gives it.
std::map<std::string, std::string> PackageFiles();

/// Changes every file the way a user or another program would: old.exe
/// becomes version 1, same.exe another build of 2, new.exe version 3,
/// gone.exe is deleted, data.txt, notes.txt (same sizes) and log.txt (other
/// size) are edited.
void ChangeFiles(const std::string& install_dir);

/// One registry value of the product, located for an installation scope.
struct Value {
  std::string name;
  winhost::registry::Root root;
  std::u16string key;
  std::u16string value_name;
  std::u16string installed;  ///< what the package writes
};
std::vector<Value> Values(bool per_machine);

}  // namespace reinstall_test
