// Path questions answered from the file system or the text: does it exist,
// is it a folder, is it a URL.
#include <sys/stat.h>

#include "kernel/path_text.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace win {

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  struct stat info {};
  return stat(winhost::HostPath(path).c_str(), &info) == 0 ? TRUE : FALSE;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  struct stat info {};
  const bool folder = stat(winhost::HostPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return folder ? static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY) : FALSE;
}

BOOL PathIsURLW(LPCWSTR path) {
  if (!path) return FALSE;
  // A scheme of at least two characters of [A-Za-z0-9+-.], then ':'.
  std::size_t length = 0;
  for (; path[length]; ++length) {
    const char16_t c = path[length];
    const bool scheme_char = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                             c == u'+' || c == u'-' || c == u'.';
    if (!scheme_char) break;
  }
  return length >= 2 && path[length] == u':' ? TRUE : FALSE;
}

}  // namespace win
