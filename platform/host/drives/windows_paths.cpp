// Windows folder paths onto the drive folders of the substitute machine.
#include "drives/windows_paths.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/text.h"
#include "drives/folders.h"
#include "machine/profile.h"

namespace winhost::drives {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Setting bit 0x20 lowercases an ASCII letter. It is only used after IsLetter has accepted the
// character.
char ToLower(char16_t letter) { return static_cast<char>(letter | 0x20); }

// The machine root, absolute and lexically normal, is the base of every drive_<letter> folder and
// of the host-form test.
std::string MachineFolder() {
  std::error_code ignored;
  return std::filesystem::absolute(MachineRoot(), ignored).lexically_normal().string();
}

// Keeps "/" itself rather than emptying the root.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

bool IsInside(const std::string& folder, const std::string& path) {
  // Strictly below only: "/m/drive_c" is inside "/m", but "/m2" is not (the next character must be
  // '/'), and "/m" is not inside itself.
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string Normal(const std::string& path) {
  return WithoutTrailingSlashes(std::filesystem::path(path).lexically_normal().string());
}

std::string HostSeparators(std::u16string_view path) {
  std::string host = common::ToUtf8(path);
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

// Empty parts from leading, trailing or repeated separators are dropped, so "\\a//b\\" gives "a"
// and "b".
std::vector<std::u16string_view> Split(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// A server name that stands for this machine.
bool IsThisMachine(std::u16string_view server) {
  char name[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays NUL-terminated. If
  // gethostname fails, the host name is empty and the !local.empty() test skips it.
  const std::u16string host = gethostname(name, sizeof name - 1) == 0 ? common::FromUtf8(name) : u"";
  for (const std::u16string_view local : {std::u16string_view(u"localhost"), std::u16string_view(u"127.0.0.1"),
                                          std::u16string_view(u"."), std::u16string_view(host)})
    if (!local.empty() && common::EqualsNoCase(server, local)) return true;
  return false;
}

// The drive and the rest of a Windows path, or why there is none.
struct DrivePath {
  char16_t letter = 0;
  std::u16string_view rest;
  std::u16string error;
};

DrivePath FromUnc(std::u16string_view path) {
  // The caller guarantees two leading separators. The server name runs to the next separator, and
  // any extra separators before the share are skipped.
  std::u16string_view rest = path.substr(2);
  const std::size_t server_end = std::min(rest.find_first_of(u"\\/"), rest.size());
  const std::u16string_view server = rest.substr(0, server_end);
  rest.remove_prefix(server_end);
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  const std::size_t share_end = std::min(rest.find_first_of(u"\\/"), rest.size());
  const std::u16string_view share = rest.substr(0, share_end);
  // \\this-machine\C$\... is drive C: by its administrative share.
  if (IsThisMachine(server) && share.size() == 2 && IsLetter(share[0]) && share[1] == u'$')
    return {share[0], rest.substr(share_end), {}};
  // For example "\\\\server" with no share, or "\\\\\\share" with no server.
  if (server.empty() || share.empty()) return {0, {}, u"is not a complete network path."};
  return {0, {}, u"is on the network share \\\\" + std::u16string(server) + u"\\" + std::u16string(share) +
                     u", which is not a drive of this machine."};
}

DrivePath Parse(std::u16string_view path) {
  // \\?\C:\x and \\.\C:\x are C:\x; \\?\UNC\server\share is \\server\share.
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == u'?' || path[2] == u'.') &&
      IsSeparator(path[3])) {
    // Once the prefix is removed, a path such as "C:\\x" falls through to the drive-letter check
    // below. "UNC\\server\\share" is rebuilt as "\\\\server\\share".
    path.remove_prefix(4);
    if (path.size() >= 4 && common::EqualsNoCase(path.substr(0, 3), u"UNC") && IsSeparator(path[3]))
      return FromUnc(u"\\\\" + std::u16string(path.substr(4)));
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return FromUnc(path);
  }
  if (path.size() >= 2 && path[1] == u':') {
    if (!IsLetter(path[0]))
      return {0, {}, u"names the drive " + std::u16string(path.substr(0, 2)) + u", which is not a drive letter."};
    // A drive-relative path (C:Folder) starts at the drive's root, the
    // current folder of every drive here.
    return {path[0], path.substr(2), {}};
  }
  // A root-relative path such as "\\x" lies on C:; its rest keeps the separator, which Split
  // drops.
  if (!path.empty() && IsSeparator(path[0])) return {u'C', path, {}};
  // This covers names such as "Folder" or "a\\b".
  return {0, {}, u"is not a full path: it names no drive."};
}

bool IsForbidden(char16_t c) {
  // Control characters and < > : " | ? * are refused. Separators never reach here, since Split
  // removed them.
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// The names below the drive's root, "." and ".." resolved as the platform
// does, or why they cannot be.
std::optional<std::vector<std::u16string>> Names(std::u16string_view rest, std::u16string* error) {
  std::vector<std::u16string> names;
  for (std::u16string_view part : Split(rest)) {
    if (part == u".") continue;
    if (part == u"..") {
      if (!names.empty()) names.pop_back();  // the root's parent is the root
      continue;
    }
    for (char16_t c : part)
      if (IsForbidden(c)) {
        *error = u"has a folder name with a character folder names cannot hold.";
        return std::nullopt;
      }
    // Trailing dots and blanks are dropped, so "Docs. " becomes "Docs". A name made only of them,
    // such as "..." or " ", is refused. The single "." and ".." are handled above.
    const std::size_t last = part.find_last_not_of(u". ");
    if (last == std::u16string_view::npos) {
      *error = u"has a folder name made of dots and blanks only.";
      return std::nullopt;
    }
    names.emplace_back(part.substr(0, last + 1));
  }
  return names;
}

std::u16string TooLong(std::size_t length) {
  return u"is " + common::ToDecimal(static_cast<std::int64_t>(length)) +
         u" characters long; a folder path may have at most " +
         common::ToDecimal(static_cast<std::int64_t>(kMaxFolderPath)) + u".";
}

// The length of a host path's Windows form (C:\...), when it is on a drive.
std::optional<std::size_t> WindowsLength(const std::string& host_path) {
  // Measures the path's C:-style form, the drive letter plus the rest. "/m/drive_c/ab" gives the
  // rest "/ab", 3 units, so length 5, as in "C:\\ab". A bare drive counts as "C:\\", 3.
  const std::string drives = MachineFolder() + "/drive_";
  if (!host_path.starts_with(drives) || host_path.size() < drives.size() + 1) return std::nullopt;
  const std::string below = host_path.substr(drives.size() + 1);  // "" or "/..."
  // The count is in UTF-16 units, the characters kMaxFolderPath is measured in.
  return 2 + std::max<std::size_t>(common::FromUtf8(below).size(), 1);
}

// No host path, not host form, only the reason.
MappedFolder Refused(std::u16string error) { return {{}, false, std::move(error)}; }

// The folder of a drive of the machine whose folder is `machine`.
std::optional<std::string> DriveFolderOf(const std::string& machine, char16_t letter) {
  if (!IsLetter(letter)) return std::nullopt;
  // C: always maps to DriveRoot, whether or not that folder exists. Any other letter maps to its
  // folder only when it is a directory on disk.
  if (ToLower(letter) == 'c') return DriveRoot();
  const std::string folder = machine + "/drive_" + ToLower(letter);
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::string> DriveFolder(char16_t letter) { return DriveFolderOf(MachineFolder(), letter); }

bool IsOnDrive(const std::string& host_path) {
  const std::string path = Normal(host_path);
  const std::string machine = MachineFolder();
  const std::string drives = machine + "/drive_";
  if (!path.starts_with(drives) || path.size() <= drives.size()) return false;
  // The character after "drive_" is taken as the letter. Casting through unsigned char keeps bytes
  // of 0x80 and above from becoming negative, and DriveFolderOf rejects anything that is not a
  // letter.
  const auto drive = DriveFolderOf(machine, static_cast<unsigned char>(path[drives.size()]));
  // Requiring equality or a '/' boundary rejects a look-alike such as "drive_cx".
  return drive && (path == *drive || IsInside(*drive, path));
}

MappedFolder MapFolderPath(std::u16string_view path) {
  if (path.empty()) return {};
  const std::string host = HostSeparators(path);
  // Host form means one leading '/' and no backslash in the original text. "//server/share" goes
  // on to Parse as a network path.
  const bool host_form =
      host.starts_with('/') && !host.starts_with("//") && path.find(u'\\') == std::u16string_view::npos;
  // Paths inside the machine folder are kept even when written with backslashes. Only those on a
  // drive have a Windows form whose length is limited.
  if (host_form || IsInside(MachineFolder(), Normal(host)) || Normal(host) == MachineFolder()) {
    if (const auto length = WindowsLength(Normal(host)); length && *length > kMaxFolderPath)
      return Refused(TooLong(*length));
    // Kept as given, not normalised; only a trailing '/' is added.
    return {host.ends_with('/') ? host : host + '/', true, {}};
  }
  const DrivePath drive_path = Parse(path);
  if (!drive_path.error.empty()) return Refused(drive_path.error);
  const auto drive = DriveFolder(drive_path.letter);
  if (!drive)
    return Refused(u"names the drive " + std::u16string(1, drive_path.letter) + u":, which this machine does not have.");
  std::u16string error;
  const auto names = Names(drive_path.rest, &error);
  if (!names) return Refused(error);
  std::u16string below;
  // Rebuilt with backslashes to measure the Windows form. "D:\\a\\..\\b" gives the name "b", the
  // rest "\\b", and length 4.
  for (const std::u16string& name : *names) below += u"\\" + name;
  if (const std::size_t length = 2 + std::max<std::size_t>(below.size(), 1); length > kMaxFolderPath)
    return Refused(TooLong(length));
  // The names are joined below the drive folder with '/', so the example gives "<drive
  // folder>/b/".
  return {*drive + HostSeparators(below) + "/", false, {}};
}

}  // namespace winhost::drives
