// The substitute machine's drive folders: where the installer's standard
// folder properties (ProgramFilesFolder, AppDataFolder, ...) point on the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winhost::drives {

/// Whether an installation is per-machine: ALLUSERS "1", or "2" unless
/// MSIINSTALLPERUSER is "1".  Anything else installs for the current user.
bool IsPerMachine(std::u16string_view allusers, std::u16string_view msiinstallperuser);

/// The host folder that stands for drive C: (WINHOST_ROOT/drive_c), absolute,
/// without a trailing separator.  Not created here.
std::string DriveRoot();

/// One standard folder property and the host folder it names.
struct StandardFolder {
  std::u16string property;  ///< e.g. u"ProgramFilesFolder"
  std::string host_path;    ///< absolute, ending in '/', not created
  std::u16string value;     ///< host_path as wide text: the property's value
};

/// Every standard folder this machine defines, for an installation that is
/// per-machine or per-user.  The 64-bit folders (ProgramFiles64Folder,
/// System64Folder, CommonFiles64Folder) exist only on a 64-bit machine
/// (WINHOST_ARCH).  Nothing is created on disk.
std::vector<StandardFolder> StandardFolders(bool per_machine);

/// The host folder (ending in '/') of one standard folder property (names
/// are case-sensitive, as property names are); empty when it is none here.
std::string StandardFolderPath(std::u16string_view property, bool per_machine);

}  // namespace winhost::drives
