// CSetupRun: the run controller, one per process, with the product's identity,
// the download location and the options of the command line.  Holds no OS code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/setup_util.h"
#include "win/types.h"

/// One installer package file (package/msi_package.h).
class CMsiPackage;

namespace setup {

/// Flag word of the run (no other bits are defined).
constexpr std::uint32_t SETUP_SHOW_USAGE = 1;     ///< show the usage box and nothing else
constexpr std::uint32_t SETUP_ADMIN_INSTALL = 2;  ///< administrative install (/a)
constexpr std::uint32_t SETUP_KEEP_DOWNLOAD = 8;  ///< the user chose the download folder (/d)

class CSetupRun : public CSetupUtil {
 public:
  CSetupRun() = default;
  CSetupRun(const CSetupRun&) = delete;
  CSetupRun& operator=(const CSetupRun&) = delete;

  // The virtual operations, in their fixed slot order.

  ~CSetupRun() override;
  /// Configuration, title, command line and the setup-lock probe.  A bad
  /// command line shows the usage box and returns its code without an error
  /// box; a held setup lock is reported and gives 0x80070652.
  virtual win::HRESULT Initialize();
  /// Brings the product package to `DownloadTarget`; reports its own failure.
  virtual win::HRESULT DownloadProduct();
  /// Installs the package at `DownloadTarget`: offers to remove a different
  /// installed build, repairs the same build, then keeps the package for
  /// later maintenance.  Reports its own failures; 1 after a product
  /// installation that failed or was cancelled (the installer has told the
  /// user already).
  virtual win::HRESULT InstallProduct();
  /// The usage box, captioned with `Title`.
  virtual void ShowUsage(win::HWND owner);
  /// Product name and download location from the optional ANSI resources
  /// 1002 and 1001 of the executable; a missing or empty one changes nothing.
  virtual void ConfigureProduct();
  /// Reads the arguments into the flag word and the fields.  A bad command
  /// line leaves ERROR_BAD_ARGUMENTS as the thread's last-error code.
  virtual std::uint32_t ParseCommandLine();
  /// Word `index` is nothing the parser knows; returns true to stop parsing.
  /// The base asks for the usage box.
  virtual bool OnUnrecognizedArgument(std::size_t index, std::uint32_t& flags);
  /// Makes `DownloadTarget` the full path of the package file, preparing its
  /// folder (the user may be asked to create it).
  virtual win::HRESULT PrepareDownloadTarget();
  /// Name suffixes of the candidate package files for this system, in the
  /// order they are tried; none when only `PackageFileName` is tried.
  virtual std::optional<std::vector<std::u16string>> GetPlatformSuffixes();
  /// Places the downloaded package under the installed product's name
  /// (copied, not moved, when the user chose the download folder).
  virtual win::HRESULT PrepareSource(CMsiPackage& package, const std::u16string& file_name,
                                     const std::u16string& package_path);
  /// Keeps a copy of the installed package for later maintenance and
  /// registers its sources; the download stays when the user chose its folder.
  virtual win::HRESULT CacheSource(CMsiPackage& package, const std::u16string& file_name);

  /// Turns a result into a box or into silence (cancel codes silent, restart
  /// codes information, anything else an error with the system's text).
  /// Returns 0 for the codes that are no failure, else `hr`.
  win::HRESULT ReportError(win::HRESULT hr, bool quiet);

  /// Uses these words (word 0 the program) instead of the process command line.
  void UseArguments(std::vector<std::u16string> words) { arguments_ = std::move(words); }
  /// The words of the command line, word 0 included.
  const std::vector<std::u16string>& Arguments();

  // The run's data.
  std::u16string Title;
  std::u16string ProductName;
  std::u16string DownloadPath;
  std::u16string PackageFileName;
  std::uint32_t Flags = 0;
  std::u16string DownloadTarget;
  std::u16string LogFile;

 private:
  std::optional<std::vector<std::u16string>> arguments_;
};

/// The run factory, fixed at build time to the product's creation function.
extern CSetupRun* (*const CreateSetupRun)();

/// The run of this process while InitInstance runs its stages, else null.
extern CSetupRun* CurrentSetupRun;

/// The words of the process command line, word 0 included.
std::vector<std::u16string> ProcessArguments();

}  // namespace setup
