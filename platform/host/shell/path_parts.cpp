// Path functions that find or change one part of a path in place: the file
// name, the extension, the last component, a trailing separator, quotes.
#include <cstring>

#include "common/text.h"
#include "shell/path_syntax.h"
#include "win/shell.h"

namespace winhost::paths {
namespace {

std::size_t Length(const char16_t* path) { return common::Length(path); }

// Where the text after the last separator starts; a separator counts only
// when something other than another separator follows it.
std::size_t FileNameStart(const char16_t* path) {
  std::size_t start = 0;
  for (std::size_t i = 0; path[i]; ++i) {
    const char16_t next = path[i + 1];
    if ((IsSeparator(path[i]) || path[i] == u':') && next && !IsSeparator(next)) start = i + 1;
  }
  return start;
}

std::size_t ExtensionStart(const char16_t* path) {
  std::size_t dot = std::u16string::npos, i = 0;
  for (; path[i]; ++i) {
    if (path[i] == u'.') dot = i;
    else if (IsSeparator(path[i]) || path[i] == u' ') dot = std::u16string::npos;  // "a valid extension has no blank"
  }
  return dot == std::u16string::npos ? i : dot;
}

// The last component removed; with it go the separators before it, but
// never the root.  Returns whether anything was removed.
bool RemoveLastComponent(char16_t* path) {
  const std::u16string_view view(path);
  // Here the root of a UNC path is just "\\": its server is a component.
  const std::size_t root = IsUnc(view) && view.substr(0, 4) != u"\\\\?\\" ? 2 : RootLength(view);
  std::size_t last = std::u16string_view::npos;
  for (std::size_t i = root; i < view.size(); ++i)
    if (IsSeparator(view[i])) last = i;
  std::size_t cut;
  if (last == std::u16string_view::npos) {
    cut = root;
  } else {
    cut = last;
    while (cut > root && IsSeparator(view[cut - 1])) --cut;
    if (cut < root) cut = root;
  }
  if (cut == view.size()) return false;  // nothing beyond the root
  path[cut] = u'\0';
  return true;
}

}  // namespace
}  // namespace winhost::paths

namespace win {

using namespace winhost::paths;

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  return const_cast<LPWSTR>(path + FileNameStart(path));
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  return const_cast<LPWSTR>(path + ExtensionStart(path));
}

void PathRemoveExtensionW(LPWSTR path) {
  if (path) path[ExtensionStart(path)] = u'\0';
}

BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path) return FALSE;
  if (!extension) extension = u".exe";
  const std::size_t length = Length(path), extension_length = Length(extension);
  if (path[ExtensionStart(path)] || length + extension_length >= MAX_PATH) return FALSE;
  std::memcpy(path + length, extension, (extension_length + 1) * sizeof(char16_t));
  return TRUE;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path || !extension) return FALSE;
  const std::size_t at = ExtensionStart(path), extension_length = Length(extension);
  if (at + extension_length >= MAX_PATH) return FALSE;
  std::memcpy(path + at, extension, (extension_length + 1) * sizeof(char16_t));
  return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  return RemoveLastComponent(path) ? TRUE : FALSE;
}

void PathStripPathW(LPWSTR path) {
  if (!path) return;
  const std::size_t start = FileNameStart(path);
  if (start) std::memmove(path, path + start, (Length(path + start) + 1) * sizeof(char16_t));
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  std::size_t length = Length(path);
  if (length + 1 >= MAX_PATH) return nullptr;
  if (length && !IsSeparator(path[length - 1])) {
    path[length++] = SeparatorOf(path, u'/');
    path[length] = u'\0';
  }
  return path + length;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  const std::size_t length = Length(path);
  if (!length) return path;
  // Roots keep theirs: "C:\", "\", "\\".
  const std::u16string_view view(path, length);
  const bool is_root = (length == 3 && view[1] == u':') || length == 1 || (length == 2 && IsUnc(view));
  if (IsSeparator(path[length - 1]) && !is_root) {
    path[length - 1] = u'\0';
    return path + length - 1;
  }
  return path + length - 1;
}

BOOL PathQuoteSpacesW(LPWSTR path) {
  if (!path) return FALSE;
  const std::size_t length = Length(path);
  if (std::u16string_view(path, length).find(u' ') == std::u16string_view::npos || length + 2 >= MAX_PATH) return FALSE;
  std::memmove(path + 1, path, length * sizeof(char16_t));
  path[0] = u'"';
  path[length + 1] = u'"';
  path[length + 2] = u'\0';
  return TRUE;
}

}  // namespace win
