// Path functions that build a new path: canonical form, combining, appending
// and the relative path from one place to another.
#include <algorithm>
#include <optional>
#include <vector>

#include "common/text.h"
#include "shell/path_syntax.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace winhost::paths {
namespace {

// Splits on either separator and drops empty parts; running i up to size flushes the last part, so
// "a\\b/" gives "a" and "b".
std::vector<std::u16string_view> Components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// "." and ".." resolved; ".." never climbs out of the root, and on a path
// without one the excess ".." are dropped and the result starts at "\".
std::u16string Canonical(std::u16string_view path) {
  if (path.empty()) return u"\\";
  const char16_t separator = SeparatorOf(path);
  std::size_t root = RootLength(path);
  std::u16string result(path.substr(0, root));
  const bool naked_drive = result.size() == 2 && result[1] == u':';  // "C:" or "C:name"
  // A lone "C:" gains its root, using the path's own separator or '\', giving "C:\".
  if (naked_drive && root == path.size()) result += separator;          // a lone drive gains its root
  std::vector<std::u16string_view> kept;
  bool climbed_out = false;
  for (const auto part : Components(path.substr(root))) {
    if (part == u".") continue;
    if (part == u"..") {
      // A ".." with nothing left to remove is dropped; behind a root that is all ("C:\..\x"
      // becomes "C:\x"), but a relative path is then restarted at a single separator.
      if (kept.empty()) climbed_out = true;
      else kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  if (root == 0 && climbed_out) result = std::u16string(1, separator);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // A separator goes before each part except the first when the result already ends in one or is
    // a bare drive, so "C:a\..\b" gives "C:b" and the root "\\srv\share" plus "x" gives
    // "\\srv\share\x".
    if (i || (!result.empty() && !IsSeparator(result.back()) && !naked_drive)) result += separator;
    result += kept[i];
  }
  // A trailing separator is kept only if some part survives.
  const bool trailing = IsSeparator(path.back()) && !kept.empty();
  if (trailing) result += separator;
  // The result is empty only for a relative path whose parts all cancelled; one starting with '.'
  // becomes a single separator ("." gives "\"), and any other is returned as given.
  if (result.empty()) result = path.substr(0, 1) == u"." ? std::u16string(1, separator) : std::u16string(path);
  return result;
}

// The root of a path as PathStripToRoot leaves it ("C:\", "\\srv\share", "\").
std::u16string RootOf(std::u16string_view path) { return std::u16string(path.substr(0, RootLength(path))); }

std::optional<std::u16string> Combine(const char16_t* folder, const char16_t* file) {
  const std::u16string_view dir = common::View(folder), name = common::View(file);
  std::u16string joined;
  if (name.empty()) {
    joined = dir;
  } else if (dir.empty() || !IsRelative(name)) {
    // A name that starts at a single separator is joined to the folder's root.
    if (!dir.empty() && IsSeparator(name[0]) && !IsUnc(name)) {
      joined = RootOf(dir);
      if (!joined.empty() && !IsSeparator(joined.back())) joined += SeparatorOf(dir);
      joined += name.substr(1);
    } else {
      joined = name;
    }
  } else {
    joined = dir;
    // The folder is non-empty in this branch; the separator comes from the folder, else from the
    // name, else '/', so "a" and "b" give "a/b".
    if (!IsSeparator(joined.back())) joined += SeparatorOf(dir, SeparatorOf(name, u'/'));
    joined += name;
  }
  std::u16string canonical = Canonical(joined);
  // A canonical result of MAX_PATH units or more is refused, which PathCombineW turns into an
  // empty buffer.
  if (canonical.size() >= win::MAX_PATH) return std::nullopt;
  return canonical;
}

// Length of the common prefix in whole components, as the platform counts it
// ("C:" counts with its root separator; two UNC paths must share a server).
std::size_t CommonPrefix(std::u16string_view a, std::u16string_view b) {
  std::size_t start = 0;
  if (IsUnc(a) != IsUnc(b)) return 0;
  if (IsUnc(a)) start = 2;
  std::size_t length = 0;
  for (std::size_t i = start;; ++i) {
    const bool a_end = i >= a.size(), b_end = i >= b.size();
    // length records the last index where both paths are at a separator or at their end together.
    if ((a_end || IsSeparator(a[i])) && (b_end || IsSeparator(b[i]))) length = i;
    if (a_end || b_end || common::ToLower(a[i]) != common::ToLower(b[i])) break;
  }
  // "C:\a" and "C:\b" share only "C:" (length 2), which becomes 3 so the root separator counts as
  // shared.
  return length == 2 ? 3 : length;
}

std::u16string WithoutFileName(std::u16string_view path) {
  std::u16string copy(path);
  // PathRemoveFileSpecW only writes a terminator, so the text is read back through c_str to stop
  // there.
  win::PathRemoveFileSpecW(copy.data());
  return std::u16string(copy.c_str());
}

}  // namespace
}  // namespace winhost::paths

namespace win {

using namespace winhost::paths;

BOOL PathCanonicalizeW(LPWSTR buffer, LPCWSTR path) {
  if (!buffer || !path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string canonical = Canonical(path);
  // An input of MAX_PATH units or more is rejected even when its canonical form would fit, and the
  // buffer is emptied on either failure.
  if (common::Length(path) >= MAX_PATH || canonical.size() >= MAX_PATH) {
    buffer[0] = u'\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  common::CopyTo(buffer, MAX_PATH, canonical);
  return TRUE;
}

LPWSTR PathCombineW(LPWSTR buffer, LPCWSTR folder, LPCWSTR file) {
  if (!buffer) return nullptr;
  // Both arguments null is a failure that leaves the buffer empty.
  const auto combined = (folder || file) ? Combine(folder, file) : std::nullopt;
  if (!combined) {
    buffer[0] = u'\0';
    return nullptr;
  }
  // Combine has already copied the folder text before the buffer is written, so the buffer may be
  // the folder itself, as PathAppendW relies on.
  common::CopyTo(buffer, MAX_PATH, *combined);
  return buffer;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  // Leading separators are stripped so "\b" is appended under path rather than at its root; a UNC
  // name is passed on whole.
  if (!IsUnc(more))
    while (IsSeparator(*more)) ++more;
  return PathCombineW(path, path, more) ? TRUE : FALSE;
}

BOOL PathRelativePathToW(LPWSTR buffer, LPCWSTR from, DWORD from_attributes, LPCWSTR to, DWORD to_attributes) {
  if (!buffer || !from || !to) return FALSE;
  buffer[0] = u'\0';
  const std::u16string from_folder =
      (from_attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::u16string(from) : WithoutFileName(from);
  const std::u16string to_folder = (to_attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::u16string(to) : WithoutFileName(to);
  const std::size_t prefix = CommonPrefix(from_folder, to_folder);
  if (prefix == 0) return FALSE;
  // The separator is the first one found in from, then in to, else '\'.
  const char16_t separator = SeparatorOf(std::u16string(from) + to);
  std::u16string relative;
  // Each component of from_folder past the shared prefix becomes one ".."; from "C:\a\b" (a
  // folder) to the file "C:\a\c\f.txt" shares "C:\a", climbs "b" and gives "..\c\f.txt".
  const auto climbs = Components(std::u16string_view(from_folder).substr(std::min(prefix, from_folder.size())));
  for (std::size_t i = 0; i < climbs.size(); ++i) relative += i ? std::u16string{separator, u'.', u'.'} : u"..";
  // No climb means from_folder is the prefix itself, so "C:\a" to "C:\a\x" gives ".\x".
  if (relative.empty()) relative = u".";
  const std::u16string_view original_to(to);
  // The original to is used, not its folder, so a file's name ends the result.
  for (const auto part : Components(original_to.substr(std::min<std::size_t>(prefix, original_to.size())))) {
    relative += separator;
    relative += part;
  }
  if (relative.size() >= MAX_PATH) return FALSE;
  common::CopyTo(buffer, MAX_PATH, relative);
  return TRUE;
}

}  // namespace win
