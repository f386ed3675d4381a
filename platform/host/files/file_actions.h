// The file actions of an installation (InstallFiles, RemoveFiles,
// CreateFolders, RemoveFolders) and the layout of an administrative image,
// carried out under an install transaction from the package's tables and
// the decisions costing made.  Each first decides (a plan that tests can
// look at), then acts.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/file_identity.h"
#include "files/package_tables.h"
#include "files/reinstall_rules.h"
#include "files/source_layout.h"
#include "files/transaction.h"

namespace winhost::files {

enum class ComponentAction { None, Install, Remove };

/// What the file actions need from the installation.
struct FileActionContext {
  std::string package;        ///< host path of the package (embedded cabinets)
  std::string source_folder;  ///< external cabinets and uncompressed files (normally the package's folder)
  const PackageTables* tables = nullptr;
  FolderMap folders;  ///< target folder of every Directory row (and folder property), as costing resolved them
  std::map<std::u16string, ComponentAction, std::less<>> components;
  std::optional<ReinstallMode> reinstall;  ///< the modes of a reinstall; none on a first install
  /// The package's versions and hashes of its files, which a reinstall
  /// compares with the files on disk; null: none known (presence and size
  /// decide).
  const FileIdentities* identities = nullptr;
  bool long_names = true;         ///< false when SHORTFILENAMES is set
  /// The registration that follows caches a copy of the package: InstallFiles
  /// starts that copy beside its own work.
  bool copy_package_ahead = false;
  /// Called before each file is written or removed; false cancels (1602).
  std::function<bool(const std::u16string& file_key)> on_file;
  /// Receives lines for the installation's log (why a reinstall writes a
  /// file again or keeps it); may be empty.
  std::function<void(const std::string& line)> log_line;
};

struct [[nodiscard]] ActionOutcome {
  win::UINT code = 0;  ///< 0, ERROR_INSTALL_USEREXIT (1602) or ERROR_INSTALL_FAILURE (1603)
  std::string message;
  explicit operator bool() const { return code == 0; }
};

/// One file to write: where it goes and where its bytes are.
struct FilePlacement {
  std::u16string key;
  std::string target;
  std::u16string cabinet;  ///< the Media row's cabinet when compressed, else empty
  std::string source;      ///< the uncompressed source file otherwise
};

/// The files InstallFiles writes, in sequence order.  Files that a
/// reinstall leaves alone are not in it.
std::vector<FilePlacement> PlanInstallFiles(const FileActionContext& context, ActionOutcome* outcome);

ActionOutcome InstallFiles(const FileActionContext& context, InstallTransaction& transaction);
/// The files of removed components, and RemoveFile rows.
ActionOutcome RemoveFiles(const FileActionContext& context, InstallTransaction& transaction);
ActionOutcome CreateFolders(const FileActionContext& context, InstallTransaction& transaction);
/// CreateFolder rows of removed components, and the folders of removed
/// components up to (not including) a standard folder, when left empty.
ActionOutcome RemoveFolders(const FileActionContext& context, InstallTransaction& transaction);

/// An administrative image at `target`: every file uncompressed at its
/// source path below `target` (long names), and a copy of the package
/// marked as an uncompressed administrative image.
ActionOutcome LayOutAdministrativeImage(const FileActionContext& context, const std::string& target,
                                        InstallTransaction& transaction);

}  // namespace winhost::files
