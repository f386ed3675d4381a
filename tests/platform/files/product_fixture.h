// A small product built with wixl for the file-action tests, and what its
// installation should leave on the drive.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "files/file_actions.h"
#include "msi/database.h"
#include "tests/support/test_support.h"

namespace files_test {

enum class Media { Embedded, External, Uncompressed, UncompressedShortNames };

/// Builds product.msi in `dir`: INSTALLDIR "Product Dir" with "A long
/// name.txt" (short name ALONGN~1.TXT) and b.txt (component Main), data/
/// with a random big.bin (component Data), logs/ (component Logs, a
/// CreateFolder row), and two registry values of Main under
/// HKLM\Software\Tessaly Tests\File Actions: InstallDir = [INSTALLDIR]
/// and Count = #42 (root -1: by the installation's scope).  The media kind decides where the bytes are; the
/// source files are laid out beside the package as that kind needs.
std::string BuildProduct(const test_support::TempDir& dir, Media media);

/// Runs SQL statements on a package through the database layer.
void EditPackage(const std::string& package, const std::vector<std::string>& statements);

/// The contents each installed file should have, by its path below
/// INSTALLDIR.
std::map<std::string, std::string> ExpectedFiles();

/// Reads the tables and resolves the target folders onto the drive of the
/// current WINHOST_ROOT, with every component given `action`.
struct Installation {
  std::unique_ptr<winhost::files::PackageTables> tables;
  winhost::files::FileActionContext context;
  std::string install_dir;
};
Installation Prepare(const std::string& package, winhost::files::ComponentAction action);

}  // namespace files_test
