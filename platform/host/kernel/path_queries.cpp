// The kernel's path questions: the temporary folder, the long form of an
// existing path, and the full form of any path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "common/text.h"
#include "kernel/file_errors.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "win/kernel.h"

namespace winhost {
namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The platform's convention for a text that may not fit: the length without
// the terminator when it fits, else the size needed with it.
win::DWORD CopyOrNeeded(std::u16string_view text, win::LPWSTR buffer, win::DWORD size) {
  if (!buffer || text.size() + 1 > size) return static_cast<win::DWORD>(text.size() + 1);
  common::CopyTo(buffer, size, text);
  return static_cast<win::DWORD>(text.size());
}

std::u16string CurrentFolder() {
  char path[PATH_MAX];
  return getcwd(path, sizeof path) ? WidePath(path) : std::u16string(u"/");
}

bool HasDrive(std::u16string_view path) {
  return path.size() >= 2 && path[1] == u':' && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z');
}

// Removes "." and ".." components; ".." never climbs above the root.
std::u16string Normalized(std::u16string_view absolute, std::size_t root_length, char16_t separator) {
  std::vector<std::u16string_view> parts;
  std::size_t start = root_length;
  while (start <= absolute.size()) {
    std::size_t end = start;
    while (end < absolute.size() && !IsSeparator(absolute[end])) ++end;
    const std::u16string_view part = absolute.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::u16string result(absolute.substr(0, root_length));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) result += separator;
    result += parts[i];
  }
  const bool trailing = !absolute.empty() && IsSeparator(absolute.back()) && !parts.empty();
  if (trailing) result += separator;
  return result;
}

std::u16string FullPath(std::u16string_view path) {
  if (HasDrive(path) && path.size() >= 3 && IsSeparator(path[2])) return Normalized(path, 3, path[2]);
  if (!path.empty() && IsSeparator(path[0])) return Normalized(path, 1, path[0]);
  std::u16string absolute = CurrentFolder();
  if (absolute.empty() || !IsSeparator(absolute.back())) absolute += u'/';
  absolute += path;
  return Normalized(absolute, 1, u'/');
}

}  // namespace
}  // namespace winhost

namespace win {

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  std::string folder = winhost::Env("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return winhost::CopyOrNeeded(winhost::WidePath(folder), buffer, size);
}

DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // The host has no short names: the long form is the path as given, once it exists.
  const std::u16string given(path);
  const std::string host = winhost::HostPath(given);
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    winhost::FailFileOperation(errno, host);
    return 0;
  }
  return winhost::CopyOrNeeded(given, buffer, size);
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
  if (file_part) *file_part = nullptr;
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::u16string full = winhost::FullPath(path);
  const DWORD result = winhost::CopyOrNeeded(full, buffer, size);
  if (result == full.size() && file_part && !winhost::IsSeparator(full.back())) {
    std::size_t last = full.size();
    while (last > 0 && !winhost::IsSeparator(full[last - 1])) --last;
    *file_part = buffer + last;
  }
  return result;
}

}  // namespace win
