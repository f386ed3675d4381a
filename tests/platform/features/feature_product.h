// A wixl product with several features for the feature tests, and what
// each of its features puts on the drive.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "product_fixture.h"
#include "tests/support/test_support.h"

namespace features_test {

/// Builds features.msi in `dir` and returns its path.  Features and the
/// files of their components, all in INSTALLDIR "Features":
///   Main (level 1): a.txt (Core); c.txt (Never, whose condition is false);
///                   a registry value HKLM\Software\Tessaly Tests\Features
///                   Reg (Reg, a registry key path).  Its level becomes 0
///                   when NOMAIN is set (a Condition row).
///     Sub (child of Main, level 1): d.txt (Child).
///   Optional (level 200; 1 when WANTEXTRA is set): b.txt (Extra).
///   Big (level 300): e.txt (Huge).
/// Each condition of `fail_when` adds an action that fails the
/// installation after the product is registered when the condition holds.
std::string BuildFeatureProduct(const test_support::TempDir& dir,
                                const std::vector<std::string>& fail_when = {"FAILNOW"});

/// Runs SQL statements on a package through the database layer.
using files_test::EditPackage;

/// The folder the product installs into, for the WINHOST_ROOT `root` (with
/// WINHOST_ARCH amd64).
std::string InstallDir(const std::string& root);

/// Which of a.txt ... e.txt are in `folder`.
std::set<std::string> InstalledFiles(const std::string& folder);

}  // namespace features_test
