// Names from the installer's tables turned into host paths without ever
// leaving the folder they belong to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winhost::files {

/// The name to use from a "short|long" table entry: the long name when long
/// names are used and one is given, else the short one.
std::u16string_view PickName(std::u16string_view short_and_long, bool long_names);

/// Whether `name` is usable as one path component: not empty, not "." or
/// "..", no separator ('\\' or '/'), no drive colon, no control character.
bool IsSafeComponent(std::u16string_view name);

/// `folder` joined with `relative`, whose components may be separated by '\\'
/// or '/'; "." components are dropped.  nullopt when `relative` is absolute,
/// names a drive, or has a ".." or otherwise unsafe component, so that
/// nothing a table says can reach outside `folder`.
std::optional<std::string> JoinUnder(const std::string& folder, std::u16string_view relative);

/// Whether `path` lies at or below `folder`, compared lexically, component by
/// component, after "." and ".." are resolved.
bool IsWithin(const std::string& folder, const std::string& path);

}  // namespace winhost::files
