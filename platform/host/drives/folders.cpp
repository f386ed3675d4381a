// The standard folder table of the substitute machine, laid out like a
// Windows drive below WINHOST_ROOT/drive_c.
#include "drives/folders.h"

#include <filesystem>

#include "common/text.h"
#include "machine/profile.h"

namespace winhost::drives {
namespace {

// Where a folder lives, relative to drive_c.  "{user}" is the current user's
// profile folder; 64-bit-only folders are skipped on a 32-bit machine.
struct FolderRow {
  // Several rows may share a property and differ in `bits`; at most one of them applies on a given
  // machine.
  const char16_t* property;
  const char* per_user;     // relative to drive_c
  const char* per_machine;  // nullptr: the same as per_user
  // Any always applies. Only64 and Wow32 apply only on a 64-bit machine, and Native32 only on a
  // 32-bit one. So SystemFolder, ProgramFilesFolder and CommonFilesFolder each get exactly one
  // row.
  enum Bits { Any, Only64, Native32, Wow32 } bits;
};

constexpr const char* kStartMenuUser = "{user}/AppData/Roaming/Microsoft/Windows/Start Menu";
constexpr const char* kStartMenuAll = "ProgramData/Microsoft/Windows/Start Menu";

// The *Folder properties that the installer defines.  Program Files and the
// system folder differ between a 32-bit machine and a 32-bit package on a
// 64-bit one, hence the rows marked Native32 and Wow32.
const FolderRow kFolders[] = {
    {u"WindowsVolume", "", nullptr, FolderRow::Any},
    {u"ROOTDRIVE", "", nullptr, FolderRow::Any},
    {u"WindowsFolder", "windows", nullptr, FolderRow::Any},
    {u"FontsFolder", "windows/Fonts", nullptr, FolderRow::Any},
    {u"System16Folder", "windows/system", nullptr, FolderRow::Any},
    {u"SystemFolder", "windows/system32", nullptr, FolderRow::Native32},
    {u"SystemFolder", "windows/SysWOW64", nullptr, FolderRow::Wow32},
    {u"System64Folder", "windows/system32", nullptr, FolderRow::Only64},
    {u"ProgramFilesFolder", "Program Files", nullptr, FolderRow::Native32},
    {u"ProgramFilesFolder", "Program Files (x86)", nullptr, FolderRow::Wow32},
    {u"ProgramFiles64Folder", "Program Files", nullptr, FolderRow::Only64},
    {u"CommonFilesFolder", "Program Files/Common Files", nullptr, FolderRow::Native32},
    {u"CommonFilesFolder", "Program Files (x86)/Common Files", nullptr, FolderRow::Wow32},
    {u"CommonFiles64Folder", "Program Files/Common Files", nullptr, FolderRow::Only64},
    {u"CommonAppDataFolder", "ProgramData", nullptr, FolderRow::Any},
    {u"AppDataFolder", "{user}/AppData/Roaming", nullptr, FolderRow::Any},
    {u"LocalAppDataFolder", "{user}/AppData/Local", nullptr, FolderRow::Any},
    {u"TempFolder", "{user}/AppData/Local/Temp", nullptr, FolderRow::Any},
    {u"PersonalFolder", "{user}/Documents", nullptr, FolderRow::Any},
    {u"MyPicturesFolder", "{user}/Pictures", nullptr, FolderRow::Any},
    {u"FavoritesFolder", "{user}/Favorites", nullptr, FolderRow::Any},
    {u"DesktopFolder", "{user}/Desktop", "users/Public/Desktop", FolderRow::Any},
    {u"StartMenuFolder", kStartMenuUser, kStartMenuAll, FolderRow::Any},
    {u"ProgramMenuFolder", "{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
     "ProgramData/Microsoft/Windows/Start Menu/Programs", FolderRow::Any},
    {u"StartupFolder", "{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup",
     "ProgramData/Microsoft/Windows/Start Menu/Programs/Startup", FolderRow::Any},
    {u"AdminToolsFolder",
     "{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Administrative Tools",
     "ProgramData/Microsoft/Windows/Start Menu/Programs/Administrative Tools", FolderRow::Any},
    {u"TemplateFolder", "{user}/AppData/Roaming/Microsoft/Windows/Templates",
     "ProgramData/Microsoft/Windows/Templates", FolderRow::Any},
    {u"SendToFolder", "{user}/AppData/Roaming/Microsoft/Windows/SendTo", nullptr, FolderRow::Any},
    {u"RecentFolder", "{user}/AppData/Roaming/Microsoft/Windows/Recent", nullptr, FolderRow::Any},
    {u"NetHoodFolder", "{user}/AppData/Roaming/Microsoft/Windows/Network Shortcuts", nullptr,
     FolderRow::Any},
    {u"PrintHoodFolder", "{user}/AppData/Roaming/Microsoft/Windows/Printer Shortcuts", nullptr,
     FolderRow::Any},
};

bool RowApplies(const FolderRow& row, bool machine_is_64) {
  switch (row.bits) {
    case FolderRow::Any: return true;
    case FolderRow::Only64:
    case FolderRow::Wow32: return machine_is_64;
    case FolderRow::Native32: return !machine_is_64;
  }
  // Each of the four enumerators returns from the switch; this covers any other value stored in
  // `bits`.
  return false;
}

// Builds an absolute path from drive_c. With drive "/m/drive_c" and user "u1", "{user}/Documents"
// gives "/m/drive_c/users/u1/Documents/" and "" gives "/m/drive_c/".
std::string Expand(std::string_view relative, const std::string& drive, const std::string& user) {
  std::string path = drive + "/";
  constexpr std::string_view kUser = "{user}";
  if (relative.starts_with(kUser)) {
    path += "users/" + user;
    relative.remove_prefix(kUser.size());
    // Dropping the separator after "{user}" and adding one only when more follows means a bare
    // "{user}" gives ".../users/u1/" without a doubled slash.
    if (relative.starts_with('/')) relative.remove_prefix(1);
    if (!relative.empty()) path += "/";
  }
  path += relative;
  // Every result ends in '/', including the drive root itself.
  if (!path.ends_with('/')) path += '/';
  return path;
}

StandardFolder MakeFolder(const FolderRow& row, bool per_machine, const std::string& drive,
                          const std::string& user) {
  // The per-machine column is used only when the installation is per-machine and the row has one.
  // For example, AppDataFolder stays in the user's profile even in a per-machine installation.
  const char* relative = per_machine && row.per_machine ? row.per_machine : row.per_user;
  StandardFolder folder;
  folder.property = row.property;
  folder.host_path = Expand(relative, drive, user);
  folder.value = common::FromUtf8(folder.host_path);
  return folder;
}

}  // namespace

bool IsPerMachine(std::u16string_view allusers, std::u16string_view msiinstallperuser) {
  // The comparisons are exact, so values such as "01" or " 1" count as a per-user installation.
  if (allusers == u"1") return true;
  if (allusers == u"2") return msiinstallperuser != u"1";
  return false;
}

std::string DriveRoot() {
  std::error_code ignored;
  // lexically_normal removes "." and ".." segments from the machine root without consulting the
  // disk.
  std::filesystem::path root = std::filesystem::absolute(MachineRoot(), ignored);
  return (root.lexically_normal() / "drive_c").string();
}

// The drive, the user name and the bitness are read once for the whole table. The result keeps
// kFolders' order and lists only the rows that apply.
std::vector<StandardFolder> StandardFolders(bool per_machine) {
  const std::string drive = DriveRoot();
  const std::string user = UserName();
  const bool machine_is_64 = MachineIs64Bit();
  std::vector<StandardFolder> folders;
  for (const FolderRow& row : kFolders)
    if (RowApplies(row, machine_is_64)) folders.push_back(MakeFolder(row, per_machine, drive, user));
  return folders;
}

// The first applying row for the property wins. Because paired rows never apply together, the
// lookup has one answer. The drive and the user are looked up only when a row matches.
std::string StandardFolderPath(std::u16string_view property, bool per_machine) {
  const bool machine_is_64 = MachineIs64Bit();
  for (const FolderRow& row : kFolders)
    if (row.property == property && RowApplies(row, machine_is_64))
      return MakeFolder(row, per_machine, DriveRoot(), UserName()).host_path;
  // Empty for an unknown property, or for a 64-bit-only property on a 32-bit machine.
  return {};
}

}  // namespace winhost::drives
