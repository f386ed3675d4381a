// The folder of the user's named kernel objects, shared by all processes of
// the user (the host's "window station").
#pragma once

#include <string>

namespace winhost {

/// $XDG_RUNTIME_DIR/winhost/<kind>, else /tmp/winhost-<uid>/<kind>; created
/// private to the user.  Empty (last error set) when the folder is missing
/// and cannot be made, or belongs to someone else.
std::string UserObjectFolder(const char* kind);

/// A file name for an object name: letters, digits and "-_.{}" stay, every
/// other byte of the UTF-8 text becomes %XX; very long names are shortened
/// with a hash so the result always fits in a file name.
std::string ObjectFileName(std::u16string_view name);

}  // namespace winhost
