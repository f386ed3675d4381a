// Undoing journaled changes, one function per kind of change, shared by a
// failed installation and by the recovery of an interrupted one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>

#include "files/registry_changes.h"
#include "files/transaction.h"

namespace winhost::files {
namespace {

// ENOENT, ENOTEMPTY and EEXIST all count as success, since POSIX lets rmdir report a non-empty
// folder with either of the last two.
FileResult RemoveCreatedFolder(const Change& change) {
  // A folder that someone filled since is not ours to take away.
  if (rmdir(change.path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST)
    return FileResult::FromErrno(errno, "Cannot remove the folder", change.path);
  return FileResult::Ok();
}

// A file that is already gone counts as removed; the same function undoes FileAbsent by deleting a
// file created where none existed.
FileResult RemoveAddedFile(const Change& change) {
  if (unlink(change.path.c_str()) != 0 && errno != ENOENT)
    return FileResult::FromErrno(errno, "Cannot remove the file", change.path);
  return FileResult::Ok();
}

// The backup exists only once the old file was moved away; without it the
// old file never left its place.
FileResult RestoreBackup(const Change& change) {
  if (!PathExists(change.backup)) return FileResult::Ok();
  return MovePath(change.backup, change.path);
}

// A folder that already exists counts as restored.
FileResult RecreateFolder(const Change& change) {
  if (mkdir(change.path.c_str(), 0755) != 0 && errno != EEXIST)
    return FileResult::FromErrno(errno, "Cannot restore the folder", change.path);
  return FileResult::Ok();
}

FileResult NothingToUndo(const Change&) { return FileResult::Ok(); }

struct UndoRow {
  ChangeKind kind;
  FileResult (*undo)(const Change&);
};

// Several kinds share one undo: a replaced, removed or preserved file each comes back from its
// backup. Committed and Undone entries undo nothing.
const UndoRow kUndo[] = {
    {ChangeKind::FolderCreated, &RemoveCreatedFolder}, {ChangeKind::FileAdded, &RemoveAddedFile},
    {ChangeKind::FileReplaced, &RestoreBackup},        {ChangeKind::FileRemoved, &RestoreBackup},
    {ChangeKind::FolderRemoved, &RecreateFolder},      {ChangeKind::FilePreserved, &RestoreBackup},
    {ChangeKind::FileAbsent, &RemoveAddedFile},        {ChangeKind::RegistryKeyCreated, &RemoveCreatedRegistryKey},
    {ChangeKind::RegistryValueAdded, &RemoveAddedRegistryValue},
    {ChangeKind::RegistryValueSaved, &RestoreRegistryValue},
    {ChangeKind::RegistryKeyRemoved, &RecreateRegistryKey},
    {ChangeKind::Committed, &NothingToUndo},
    {ChangeKind::Undone, &NothingToUndo},
};

FileResult Undo(const Change& change) {
  for (const UndoRow& row : kUndo)
    if (row.kind == change.kind) return row.undo(change);
  // A kind missing from the table is skipped and reported as success.
  return FileResult::Ok();
}

std::set<std::size_t> UndoneIndexes(const std::vector<Change>& changes) {
  std::set<std::size_t> undone;
  for (const Change& change : changes)
    if (change.kind == ChangeKind::Undone) {
      std::size_t index = 0;
      const char* end = change.path.data() + change.path.size();
      // Only a path that parses whole as a number counts, so "12x" or an empty path marks nothing.
      if (std::from_chars(change.path.data(), end, index).ptr == end) undone.insert(index);
    }
  return undone;
}

}  // namespace

FileResult UndoChanges(const std::vector<Change>& changes, Journal& journal) {
  const std::set<std::size_t> undone = UndoneIndexes(changes);
  FileResult first_failure;
  // Walks newest first. i is the change's position in `changes`, so a later run over the same
  // journal, which then also lists the Undone entries, skips what this run undid.
  for (std::size_t i = changes.size(); i-- > 0;) {
    if (undone.count(i)) continue;
    FileResult result = Undo(changes[i]);
    // A change is marked undone only after its undo succeeds; a failed one stays for the next
    // attempt, and the loop goes on.
    if (result) result = journal.Append({ChangeKind::Undone, std::to_string(i), {}});
    // first_failure is replaced only while it still reads as success, so it keeps the first
    // failure and drops the later ones.
    if (!result && first_failure) first_failure = std::move(result);
  }
  return first_failure;
}

}  // namespace winhost::files
