// Path syntax of the shell's path functions.
#include "shell/path_syntax.h"

namespace winhost::paths {

// The first separator of either kind wins: "a/b\c" gives '/'.
char16_t SeparatorOf(std::u16string_view path, char16_t fallback) {
  for (char16_t c : path)
    if (IsSeparator(c)) return c;
  return fallback;
}

// Any mix of the two separators counts, so "//x" and "\/x" are both UNC.
bool IsUnc(std::u16string_view path) { return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]); }

namespace {

bool HasDrive(std::u16string_view path) {
  // OR-ing 0x20 folds ASCII capitals to lower case, so one range checks the drive letter.
  return path.size() >= 2 && path[1] == u':' && ((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z');
}

std::size_t EndOfComponent(std::u16string_view path, std::size_t at) {
  while (at < path.size() && !IsSeparator(path[at])) ++at;
  return at;
}

}  // namespace

std::size_t RootLength(std::u16string_view path) {
  std::size_t prefix = 0;
  // A "\\?\" prefix is counted into the root: "\\?\C:\x" gives 7.
  if (path.substr(0, 4) == u"\\\\?\\") prefix = 4;
  const std::u16string_view rest = path.substr(prefix);
  if (HasDrive(rest)) return prefix + (rest.size() > 2 && IsSeparator(rest[2]) ? 3 : 2);
  if (prefix == 0 && IsUnc(rest)) {
    const std::size_t server_end = EndOfComponent(rest, 2);
    // "\\srv\share\x" gives 11, ending before the share's separator; "\\srv" alone gives 5.
    return server_end < rest.size() ? EndOfComponent(rest, server_end + 1) : server_end;
  }
  return !rest.empty() && IsSeparator(rest[0]) ? prefix + 1 : prefix;
}

bool IsRelative(std::u16string_view path) { return RootLength(path) == 0; }

}  // namespace winhost::paths
