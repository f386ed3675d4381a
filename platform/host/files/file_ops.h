// The few file operations an installation is made of, with results in the
// platform's error codes.
#pragma once

#include <string>

#include "win/types.h"

namespace winhost::files {

/// The outcome of a file operation: a Win32 code (0 on success) and, on
/// failure, what failed in the system's words, naming the path.
struct [[nodiscard]] FileResult {
  win::DWORD code = 0;
  std::string message;
  explicit operator bool() const { return code == 0; }
  static FileResult Ok() { return {}; }
  /// A failure from an errno value, "<what> '<path>': <strerror>".
  static FileResult FromErrno(int error, const std::string& what, const std::string& path);
};

bool PathExists(const std::string& path);  ///< anything, a dangling link too
bool IsFolder(const std::string& path);
bool IsFolderEmpty(const std::string& path);

/// Renames `from` to `to`, replacing a file there; across file systems it
/// copies to a temporary name beside `to`, renames that, then unlinks `from`.
FileResult MovePath(const std::string& from, const std::string& to);

/// Copies a regular file through a temporary name beside `to`, so that `to`
/// is either absent or complete.
FileResult CopyRegularFile(const std::string& from, const std::string& to);

/// The folder part of a path ("" when it has none).
std::string ParentOf(const std::string& path);

}  // namespace winhost::files
