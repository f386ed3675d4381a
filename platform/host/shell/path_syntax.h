// Path syntax shared by the shell's path functions: separators (both '\' and
// '/' on the host), roots, and the separator kind a path already uses.
#pragma once

#include <string>
#include <string_view>

namespace winhost::paths {

inline bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

/// The separator a path uses (the first one in it), else `fallback`.
char16_t SeparatorOf(std::u16string_view path, char16_t fallback = u'\\');

/// "\\server..." (two separators at the start).
bool IsUnc(std::u16string_view path);

/// Length of the root: "X:\" 3, "X:" 2, "\\server\share" up to the share,
/// "\" 1, after a "\\?\" prefix; 0 for a relative path.
std::size_t RootLength(std::u16string_view path);

/// Whether the path is relative (no root at all).
bool IsRelative(std::u16string_view path);

}  // namespace winhost::paths
