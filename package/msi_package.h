// CMsiPackage: one installer package file and the product it installs —
// identity, installed-product state, property editing, installation and
// removal, and source locations.  Holds no OS code.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

class CMsiPackage {
 public:
  /// Stores the path, empties every text field, UILevel 5, PerMachine false;
  /// then Open when the path is non-empty (its result ignored), and last the
  /// script-engine registration check.
  explicit CMsiPackage(const char16_t* package_path = nullptr);
  /// Closes every installer handle of the calling thread first.
  virtual ~CMsiPackage();
  CMsiPackage(const CMsiPackage&) = delete;
  CMsiPackage& operator=(const CMsiPackage&) = delete;

  /// Reads ProductCode and PackageCode from the package (a given path is
  /// stored first) and returns the product's INSTALLSTATE: -2 without a
  /// path, -1 when the file is no database or has no ProductCode.
  win::INT Open(const char16_t* package_path = nullptr);

  /// True when the product is present (state 1, 3 or 5) and its installed
  /// information was read into the Installed* fields.
  bool QueryInstalledProduct();

  /// Writes one row of the package's Property table and commits; true only
  /// when stored and committed.  Every failure leaves the file unchanged.
  bool SetProperty(const std::u16string& name, const std::u16string& value);

  /// Installs PackagePath with the command line (none counts as empty),
  /// after setting the log (LogFile) and the UI level; the installer's
  /// result as an HRESULT.
  win::HRESULT Install(const char16_t* command_line = nullptr);
  /// Removes the installed product with ProductCode, basic UI.
  win::HRESULT Uninstall();

  /// Gives the downloaded package the installed product's recorded file
  /// name in its folder; `keep_download` (SETUP_KEEP_DOWNLOAD) copies
  /// instead of moving.  Opens `package_path` first when it differs.
  win::HRESULT PrepareSource(const std::u16string& package_file_name, const std::u16string& package_path,
                             bool keep_download);
  /// Copies the package into the product's Setup folder, registers the
  /// sources and deletes the download (unless kept).  Always 0.
  win::HRESULT CacheSourceInSetupFolder(const std::u16string& package_file_name, bool keep_download);

  // Fields in their declaration order; public to the run controller.
  std::u16string PackagePath;
  std::u16string ProductCode;
  std::u16string PackageCode;
  std::u16string InstalledPackageCode;
  std::u16string InstalledVersion;
  std::u16string InstalledProductName;
  std::u16string SourcePackagePath;
  std::u16string InstallLocation;
  win::INT UILevel;
  std::u16string LogFile;
  bool PerMachine;
};

/// "REINSTALL=ALL REINSTALLMODE=vamus" for a present product (state 1, 3,
/// 5), then " ACTION=ADMIN" for an administrative install, without leading
/// blanks.
std::u16string BuildCommandLine(win::INT install_state, bool administrative);

/// The three INSTALLSTATE values that mean the product is present.
bool IsProductPresent(win::INT install_state);
