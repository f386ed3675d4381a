// The install transaction: journal first, then the change.
#include "files/transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <system_error>
#include <thread>

#include "drives/windows_paths.h"
#include "files/safe_path.h"
#include "machine/profile.h"
#include "msi/trial_open.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

constexpr const char* kJournalName = "journal";

// Unique among the processes of this machine and the transactions of this
// process; the time keeps a reused process id from meeting an old folder.
std::string NewTransactionName() {
  // Atomic so that transactions begun on several threads at once still get distinct names.
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(getpid()) + "-" +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "-" +
         std::to_string(counter++);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

// A copy made ahead on a thread of its own (PrepareCopy).
struct InstallTransaction::PreparedCopy {
  std::string source;
  std::string staged;
  // The source's identity taken before the copy; TakePreparedCopy compares it with the identity
  // after the copy, so a change during the copy is caught.
  msi::FileIdentity identity;
  FileResult result;
  std::thread worker;
  // Joins the worker so that the thread never outlives the fields it writes through its raw
  // pointer.
  ~PreparedCopy() {
    if (worker.joinable()) worker.join();
  }
};

std::string RollbackRoot() { return MachineFolder("installer/rollback"); }

std::unique_ptr<InstallTransaction> InstallTransaction::Begin(FileResult* error) {
  const std::string root = RollbackRoot();
  const std::string name = NewTransactionName();
  // Built under a dotted name that recovery passes over, so that it never
  // sees the folder before its journal is locked.
  const std::string building = root + "/." + name;
  const std::string folder = root + "/" + name;
  if (mkdir(building.c_str(), 0700) != 0) {
    *error = FileResult::FromErrno(errno, "Cannot create the rollback folder", building);
    return nullptr;
  }
  const bool made = mkdir((building + "/backup").c_str(), 0700) == 0 &&
                    mkdir((building + "/staging").c_str(), 0700) == 0;
  // The journal is created only once both subfolders exist. A failed mkdir is reported here from
  // errno, while Journal::Create gets `error` itself.
  auto journal = made ? Journal::Create(building + "/" + kJournalName, error) : nullptr;
  if (!made) *error = FileResult::FromErrno(errno, "Cannot create the rollback folder", building);
  // Renaming the finished folder to its undotted name is what makes it visible to recovery; on any
  // failure the dotted folder is deleted whole, journal included.
  if (!journal || rename(building.c_str(), folder.c_str()) != 0) {
    if (journal) *error = FileResult::FromErrno(errno, "Cannot create the rollback folder", folder);
    RemoveTree(building);
    return nullptr;
  }
  return std::unique_ptr<InstallTransaction>(new InstallTransaction(folder, std::move(journal)));
}

InstallTransaction::InstallTransaction(std::string folder, std::unique_ptr<Journal> journal)
    : folder_(std::move(folder)), staging_(folder_ + "/staging"), journal_(std::move(journal)) {}

InstallTransaction::~InstallTransaction() {
  // Rollback's result is dropped because a destructor cannot return it; a rollback that fails
  // leaves its journal for recovery.
  if (!finished_) (void)Rollback();
  DropPreparedCopy();
}

std::string InstallTransaction::NewStagingPath() {
  // next_staged_ is atomic, so names stay unique when a writer thread calls this; staged files are
  // numbered 0, 1, 2 and so on in the staging folder.
  return staging_ + "/" + std::to_string(next_staged_++);
}

std::string InstallTransaction::NewBackupPath() {
  return folder_ + "/backup/" + std::to_string(next_backup_++);
}

FileResult InstallTransaction::Record(const Change& change) {
  FileResult result = journal_->Append(change);
  // The in-memory list grows only after the journal on disk holds the change.
  if (result) changes_.push_back(change);
  return result;
}

void InstallTransaction::KeepOnDrives(std::vector<std::string> also_allowed) {
  keep_on_drives_ = true;
  also_allowed_ = std::move(also_allowed);
}

FileResult InstallTransaction::MayChange(const std::string& path) const {
  if (!keep_on_drives_ || drives::IsOnDrive(path)) return FileResult::Ok();
  for (const std::string& folder : also_allowed_)
    if (IsWithin(folder, path)) return FileResult::Ok();
  return {win::ERROR_ACCESS_DENIED, "The installation may not change '" + path + "': it is not on a drive of this machine"};
}

FileResult InstallTransaction::CreateFolder(const std::string& path) {
  if (FileResult allowed = MayChange(path); !allowed) return allowed;
  return MakeFolders(path);
}

// The folders above the one asked for may lie outside the drives (the
// drive folder itself, WINHOST_ROOT on a fresh machine): they are made
// because the one asked for may be.
FileResult InstallTransaction::MakeFolders(const std::string& path) {
  // Recurses up through ParentOf until it reaches an existing folder or a path that is its own
  // parent, then creates the missing folders from the top down. Each folder is journaled before
  // its mkdir, so rollback removes exactly what was made. EEXIST is accepted in case another
  // process made the folder in between.
  if (IsFolder(path)) return FileResult::Ok();
  if (PathExists(path)) return FileResult::FromErrno(ENOTDIR, "Cannot create the folder", path);
  const std::string parent = ParentOf(path);
  if (!parent.empty() && parent != path) {
    FileResult made = MakeFolders(parent);
    if (!made) return made;
  }
  FileResult recorded = Record({ChangeKind::FolderCreated, path, {}});
  if (!recorded) return recorded;
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return FileResult::FromErrno(errno, "Cannot create the folder", path);
  return FileResult::Ok();
}

FileResult InstallTransaction::PlaceFile(const std::string& staged, const std::string& target) {
  FileResult result = MayChange(target);
  if (!result) return result;
  // The parent folders are made, and journaled, before anything is journaled for the file itself.
  if (!(result = MakeFolders(ParentOf(target)))) return result;
  if (IsFolder(target)) return FileResult::FromErrno(EISDIR, "A folder is in the way of", target);
  if (PathExists(target)) {
    // Journal first, then move: if the process dies between the two, the backup does not exist yet
    // and undo leaves the original where it is.
    const Change change{ChangeKind::FileReplaced, target, NewBackupPath()};
    if (!(result = Record(change))) return result;
    if (!(result = MovePath(target, change.backup))) return result;
  } else if (!(result = Record({ChangeKind::FileAdded, target, {}}))) {
    return result;
  }
  return MovePath(staged, target);
}

FileResult InstallTransaction::CopyFileIn(const std::string& source, const std::string& target) {
  if (FileResult allowed = MayChange(target); !allowed) return allowed;
  std::string staged = TakePreparedCopy(source);
  // An empty result means there is no usable prepared copy, so the file is copied here on this
  // thread.
  if (staged.empty()) {
    staged = NewStagingPath();
    FileResult copied = CopyRegularFile(source, staged);
    if (!copied) return copied;
  }
  return PlaceFile(staged, target);
}

void InstallTransaction::PrepareCopy(const std::string& source) {
  // Only one copy is prepared at a time, and none after Commit or Rollback.
  if (prepared_ || finished_) return;
  // A file changed just now could change again without its times showing it.
  const auto identity = msi::IdentityOf(source);
  if (!identity || !msi::IsSettled(*identity)) return;
  auto prepared = std::make_unique<PreparedCopy>();
  prepared->source = source;
  prepared->staged = NewStagingPath();
  prepared->identity = *identity;
  PreparedCopy* copy = prepared.get();
  try {
    // The PreparedCopy stays alive until its worker is joined in TakePreparedCopy,
    // DropPreparedCopy or its own destructor, so the raw pointer the lambda uses stays valid.
    copy->worker = std::thread([copy] { copy->result = CopyRegularFile(copy->source, copy->staged); });
  } catch (const std::system_error&) {
    return;  // no thread: CopyFileIn copies as it always did
  }
  prepared_ = std::move(prepared);
}

std::string InstallTransaction::TakePreparedCopy(const std::string& source) {
  // A different source leaves the prepared copy in place; it is dropped at Commit, at Rollback or
  // when the transaction is destroyed.
  if (!prepared_ || prepared_->source != source) return {};
  prepared_->worker.join();
  // The copy counts only when it succeeded and the source's identity is unchanged since
  // PrepareCopy; otherwise the staged file is deleted and the caller copies afresh.
  const bool usable = prepared_->result && msi::IdentityOf(source) == prepared_->identity;
  std::string staged = usable ? prepared_->staged : std::string();
  if (!usable) unlink(prepared_->staged.c_str());
  prepared_.reset();
  return staged;
}

void InstallTransaction::DropPreparedCopy() {
  if (!prepared_) return;
  prepared_->worker.join();
  unlink(prepared_->staged.c_str());
  prepared_.reset();
}

FileResult InstallTransaction::RemoveFile(const std::string& path) {
  // A missing file is no error, and it skips even the drive check.
  if (!PathExists(path)) return FileResult::Ok();
  if (FileResult allowed = MayChange(path); !allowed) return allowed;
  if (IsFolder(path)) return FileResult::FromErrno(EISDIR, "Cannot remove the file", path);
  const Change change{ChangeKind::FileRemoved, path, NewBackupPath()};
  FileResult result = Record(change);
  if (!result) return result;
  return MovePath(path, change.backup);
}

FileResult InstallTransaction::RemoveFolder(const std::string& path) {
  // A missing or non-empty folder is left alone and reported as success; rmdir's ENOTEMPTY is
  // accepted too, in case the folder was filled after this check.
  if (!IsFolder(path) || !IsFolderEmpty(path)) return FileResult::Ok();
  if (FileResult allowed = MayChange(path); !allowed) return allowed;
  FileResult result = Record({ChangeKind::FolderRemoved, path, {}});
  if (!result) return result;
  if (rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY)
    return FileResult::FromErrno(errno, "Cannot remove the folder", path);
  return FileResult::Ok();
}

FileResult InstallTransaction::PreserveFile(const std::string& path) {
  // insert fails for a path already preserved, so only the first call journals; on failure the
  // path is erased again so that a later call may retry.
  if (!preserved_.insert(path).second) return FileResult::Ok();
  if (!PathExists(path)) {
    // FileAbsent makes rollback delete whatever file the caller later creates at this path.
    FileResult recorded = Record({ChangeKind::FileAbsent, path, {}});
    if (!recorded) preserved_.erase(path);
    return recorded;
  }
  // The copy reaches its backup name only when complete, so a backup that
  // is missing at recovery means the file was not yet touched.
  const Change change{ChangeKind::FilePreserved, path, NewBackupPath()};
  FileResult result = Record(change);
  if (result) result = CopyRegularFile(path, change.backup);
  if (!result) preserved_.erase(path);
  return result;
}

FileResult InstallTransaction::Commit() {
  if (finished_) return FileResult::Ok();
  DropPreparedCopy();
  // The Committed entry is written before the folder is removed; if the process dies in between,
  // recovery finds the commit and only clears the folder.
  FileResult result = journal_->Append({ChangeKind::Committed, {}, {}});
  if (!result) return result;
  finished_ = true;
  journal_.reset();
  RemoveTree(folder_);
  return FileResult::Ok();
}

FileResult InstallTransaction::Rollback() {
  if (finished_) return FileResult::Ok();
  DropPreparedCopy();
  // finished_ is set before undoing, so the destructor never rolls back a second time, even when
  // this rollback fails.
  finished_ = true;
  // Undo reads the journal on disk rather than the in-memory list, and marks each change it undoes
  // there.
  FileResult result = UndoChanges(journal_->ReadAll(), *journal_);
  journal_.reset();
  // On failure the folder, its journal and its backups stay for RecoverInterruptedInstallations.
  if (result) RemoveTree(folder_);
  return result;
}

}  // namespace winhost::files
