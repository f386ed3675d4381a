// An installation's file changes as one unit: every change is journaled on
// disk before it is made; Commit keeps them, Rollback undoes them in reverse
// order and puts replaced and removed files back.  A process that dies in
// the middle leaves its journal for RecoverInterruptedInstallations.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_ops.h"
#include "files/journal.h"

namespace winhost::files {

class InstallTransaction {
 public:
  /// Starts a transaction with its journal, backups and staging folder in
  /// WINHOST_ROOT/installer/rollback/<id>/.  nullptr with `error` set when
  /// that cannot be made.
  static std::unique_ptr<InstallTransaction> Begin(FileResult* error);
  /// Rolls back unless Commit or Rollback ran.
  ~InstallTransaction();
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  /// A folder for files on their way in (cabinet extraction): on the same
  /// file system as the machine's drive, emptied at the end.
  const std::string& StagingFolder() const { return staging_; }
  /// A fresh file path in the staging folder.  May be called while another
  /// thread places a file (cabinet extraction places each member from its
  /// writer thread while it names the next); the other operations are for
  /// one thread at a time.
  std::string NewStagingPath();

  /// From now on, refuses to create, place or remove anything that is not
  /// on one of the machine's drives (drives/windows_paths.h) or below one of
  /// `also_allowed` (host folders, such as an administrative image's).
  /// Whatever folder names a package or a property gives, the installation
  /// then changes nothing of the host outside them.
  void KeepOnDrives(std::vector<std::string> also_allowed = {});

  /// Creates `path` and every missing folder above it.
  FileResult CreateFolder(const std::string& path);
  /// Moves a staged file to `target`, creating its folder; a file already at
  /// `target` is moved to a backup first and comes back on rollback.
  FileResult PlaceFile(const std::string& staged, const std::string& target);
  /// Copies `source` (an uncompressed source file, the package) to `target`
  /// like PlaceFile.
  FileResult CopyFileIn(const std::string& source, const std::string& target);
  /// Starts copying `source` into the staging folder on a thread of its own,
  /// for a CopyFileIn of the same file that is to follow (the package, which
  /// the registration caches), so that the copy runs beside other work.
  /// CopyFileIn takes that copy only when the file has not changed since;
  /// else, and when none asks for it, it is dropped.
  void PrepareCopy(const std::string& source);
  /// Moves a file to a backup; a missing file is no error.
  FileResult RemoveFile(const std::string& path);
  /// Removes an empty folder; a missing or non-empty folder is left as it is.
  FileResult RemoveFolder(const std::string& path);

  /// Keeps a copy of a file that the caller is about to change in place
  /// (a state file such as the product registry), so that rollback puts it
  /// back as it was, or removes it when it did not exist.  Only the first
  /// call for a path counts.
  FileResult PreserveFile(const std::string& path);

  /// Journals a change that the caller makes right after (registry values:
  /// files/registry_changes.h); undone on rollback like the others.
  FileResult Record(const Change& change);

  /// Keeps every change and drops the backups.
  FileResult Commit();
  /// Undoes every change, newest first.  When a change cannot be undone the
  /// journal and backups stay for the next recovery, and the result says why.
  FileResult Rollback();

  const std::string& folder() const { return folder_; }

 private:
  struct PreparedCopy;
  InstallTransaction(std::string folder, std::unique_ptr<Journal> journal);
  std::string NewBackupPath();
  /// Refused when KeepOnDrives is in force and `path` lies outside.
  FileResult MayChange(const std::string& path) const;
  FileResult MakeFolders(const std::string& path);
  /// The staged copy of `source` that PrepareCopy made, or "".
  std::string TakePreparedCopy(const std::string& source);
  void DropPreparedCopy();

  std::string folder_;
  std::string staging_;
  std::unique_ptr<Journal> journal_;
  std::vector<Change> changes_;
  std::set<std::string> preserved_;
  std::unique_ptr<PreparedCopy> prepared_;
  unsigned next_backup_ = 0;
  std::atomic<unsigned> next_staged_{0};
  bool finished_ = false;
  bool keep_on_drives_ = false;
  std::vector<std::string> also_allowed_;
};

/// Undoes `changes` newest first, skipping those already marked undone and
/// marking each one it undoes in `journal`.  Stops at nothing: the result is
/// the first failure.
FileResult UndoChanges(const std::vector<Change>& changes, Journal& journal);

/// Rolls back the installations whose process ended without finishing them,
/// and clears those that had committed.  Returns how many it rolled back;
/// journals of live processes are left alone.
int RecoverInterruptedInstallations();

/// WINHOST_ROOT/installer/rollback, where the transactions live.
std::string RollbackRoot();

}  // namespace winhost::files
