// SHGetFolderPathW: the desktop from the user's XDG folders, the internet
// cache in the user's cache folder, and the machine's own folders under
// WINHOST_ROOT/drive_c.
#include <fstream>
#include <filesystem>

#include "common/text.h"
#include "drives/folders.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace winhost {
namespace {

std::string Home() { return Env("HOME"); }

// XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs, with $HOME expanded.
std::string DesktopFromUserDirs() {
  // An empty XDG_CONFIG_HOME counts as unset, so the search falls back to $HOME/.config.
  const std::string config = Env("XDG_CONFIG_HOME").empty() ? Home() + "/.config" : Env("XDG_CONFIG_HOME");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // A prefix test, so only lines that start with the key are read. 16 is the length of
    // "XDG_DESKTOP_DIR=".
    if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
    std::string value = line.substr(16);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is expanded: with HOME=/home/u, "$HOME/Desktop" gives
    // "/home/u/Desktop".
    if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
    // Values that are still not absolute are skipped and later lines are tried. A missing file or
    // no usable line gives an empty string.
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

std::string DesktopFolder() {
  // The environment variable wins over user-dirs.dirs, which wins over $HOME/Desktop.
  if (!Env("XDG_DESKTOP_DIR").empty()) return Env("XDG_DESKTOP_DIR");
  const std::string configured = DesktopFromUserDirs();
  return configured.empty() ? Home() + "/Desktop" : configured;
}

std::string CacheFolder() {
  const std::string cache = Env("XDG_CACHE_HOME").empty() ? Home() + "/.cache" : Env("XDG_CACHE_HOME");
  // With XDG_CACHE_HOME unset and HOME=/home/u, this is /home/u/.cache/winhost/INetCache.
  return cache + "/winhost/INetCache";
}

struct FolderRule {
  win::INT csidl;
  // Called on every lookup, so the path follows the environment at the time of the call.
  std::string (*where)();
  bool made_by_the_machine;  ///< exists on a real machine, so it is made on demand
};

// Searched linearly by CSIDL, so any CSIDL not listed gives E_INVALIDARG. The desktop is the only
// rule whose folder is made just when CSIDL_FLAG_CREATE is passed.
const FolderRule kFolders[] = {
    {win::CSIDL_DESKTOPDIRECTORY, &DesktopFolder, false},
    {win::CSIDL_INTERNET_CACHE, &CacheFolder, true},
    {win::CSIDL_APPDATA, [] { return drives::StandardFolderPath(u"AppDataFolder", false); }, true},
    {win::CSIDL_LOCAL_APPDATA, [] { return drives::StandardFolderPath(u"LocalAppDataFolder", false); }, true},
    {win::CSIDL_PROGRAM_FILES, [] { return drives::StandardFolderPath(u"ProgramFilesFolder", true); }, true},
};

}  // namespace
}  // namespace winhost

namespace win {

HRESULT SHGetFolderPathW(HWND, INT folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Emptied first so that every later failure leaves an empty string.
  path[0] = u'\0';
  // CSIDL_FLAG_CREATE is stripped for matching but is still tested on the original value below.
  const INT wanted = folder & ~CSIDL_FLAG_CREATE;
  for (const auto& rule : winhost::kFolders) {
    if (rule.csidl != wanted) continue;
    std::string host = rule.where();
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    // Trailing slashes have been trimmed, except for a lone "/". An empty path from the rule is a
    // failure.
    if (host.empty()) return E_FAIL;
    if (rule.made_by_the_machine || (folder & CSIDL_FLAG_CREATE)) {
      std::error_code error;
      std::filesystem::create_directories(host, error);
      // The errno from create_directories is mapped to a Win32 code and put into the 0x80070000
      // facility form.
      if (error) return static_cast<HRESULT>(0x80070000u | winhost::Win32FromErrno(error.value()));
    }
    const std::u16string wide = winhost::WidePath(host);
    // A length equal to MAX_PATH is refused too, since the terminator needs one unit.
    if (wide.size() >= MAX_PATH) return static_cast<HRESULT>(0x80070000u | ERROR_FILENAME_EXCED_RANGE);
    common::CopyTo(path, MAX_PATH, wide);
    return S_OK;
  }
  return E_INVALIDARG;
}

}  // namespace win
