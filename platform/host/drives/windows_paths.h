// Folder paths written the platform's way (C:\Custom\, \\?\D:\x, \Folder,
// C:Folder, mixed '/' and '\') turned into the host folders of this
// machine's drives, which are the folders WINHOST_ROOT/drive_<letter>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winhost::drives {

/// The longest folder path the installer accepts, in characters of its
/// Windows form (C:\...), as on the platform (MAX_PATH less the NUL).
inline constexpr std::size_t kMaxFolderPath = 259;

/// The host folder of drive `letter` (either case) when this machine has
/// it: C: always, any other when WINHOST_ROOT/drive_<letter> is a folder.
/// Absolute, without a trailing separator; nullopt otherwise.
std::optional<std::string> DriveFolder(char16_t letter);

/// Whether `host_path` is, lexically, the folder of one of the machine's
/// drives or lies below it.
bool IsOnDrive(const std::string& host_path);

struct MappedFolder {
  std::string host_path;  ///< absolute, ending in '/'; empty when `error` is set
  bool host_form = false;  ///< the path was a host path already, and is kept
  /// Why the path names no folder of this machine, to follow the path in a
  /// sentence: "names the drive Q:, which this machine does not have."
  std::u16string error;
};

/// The host folder a folder path stands for.  Host paths (absolute, with '/'
/// only, or anything inside WINHOST_ROOT) are kept as they are.  A Windows
/// path is resolved on the drive it names (the system drive C: for "\x"):
/// "." and ".." are resolved, never above the drive's root, trailing dots
/// and blanks of a name dropped, as the platform does.  Refused: a relative
/// path, a drive letter that is no letter or no drive here, a share of
/// another machine, a name with a character folder names cannot hold, a
/// path longer than kMaxFolderPath.  An empty path maps to "".
MappedFolder MapFolderPath(std::u16string_view path);

}  // namespace winhost::drives
