// Partial files that downloads of killed processes left behind.  A living
// download holds a lock on its partial file for as long as it runs; the
// system drops the lock when the process ends, however it ends.
#pragma once

#include <string>
#include <string_view>

namespace winhost {

/// Whether `name` has the form of a partial file: ".<name>.XXXXXX.part".
bool IsPartialFileName(std::string_view name);

enum class PartialLock { kTaken, kHeldByAnother, kUnsupported };

/// Takes the lock that marks `fd` as a living download's partial file.  A
/// file system without locks says kUnsupported: nothing there is swept.
PartialLock LockPartialFile(int fd);

/// Removes the partial files in `folder` (ending in '/', or empty for the
/// current folder) that no living download holds.  Only the user's own
/// regular files of the partial form are looked at.
void RemoveLeftoverPartialFiles(const std::string& folder);

}  // namespace winhost
