// The on-disk journal of one installation: every change is written down
// before it is made, so that whoever finds the journal can undo the changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_ops.h"

namespace winhost::files {

enum class ChangeKind {
  FolderCreated,  ///< path: a folder that did not exist
  FileAdded,      ///< path: a file placed where there was none
  FileReplaced,   ///< path, backup: the old file was moved to backup
  FileRemoved,    ///< path, backup: the file was moved to backup
  FolderRemoved,  ///< path: an empty folder that was removed
  FilePreserved,  ///< path, backup: a copy of a file about to be changed
  FileAbsent,     ///< path: a file about to be created by the installation
  RegistryKeyCreated,   ///< path: a registry location (key only) that did not exist
  RegistryValueAdded,   ///< path: a registry location whose value did not exist
  RegistryValueSaved,   ///< path, backup: a location and the value it had
  RegistryKeyRemoved,   ///< path: an empty registry key that was removed
  Committed,      ///< the installation finished: keep everything
  Undone,         ///< path: the index of a change that has been undone
};

struct Change {
  ChangeKind kind;
  std::string path;
  std::string backup;
  bool operator==(const Change&) const = default;
};

/// One line of the journal, ending in '\n'; tabs, newlines and backslashes
/// in paths are escaped.
std::string EncodeChange(const Change& change);
/// A line without its '\n'; nullopt when it is not a change this code wrote.
std::optional<Change> DecodeChange(std::string_view line);

/// A journal file, locked for as long as the object lives so that no other
/// process takes the installation for abandoned.
class Journal {
 public:
  /// Creates `path` (which must not exist) and locks it.
  static std::unique_ptr<Journal> Create(const std::string& path, FileResult* error);
  /// Opens an existing journal whose owner is gone; nullptr when it is
  /// locked by a live process or cannot be opened.
  static std::unique_ptr<Journal> OpenAbandoned(const std::string& path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  /// Appends one change with a single write, so that a process killed at
  /// any moment leaves whole lines and at most one torn last line.
  FileResult Append(const Change& change);
  /// The changes written so far; a torn or unreadable line ends the list.
  std::vector<Change> ReadAll() const;

 private:
  Journal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace winhost::files
