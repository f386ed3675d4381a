// Installations whose process died: the next start finds the journal and
// puts the machine back, without touching installations that still run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "files/transaction.h"
#include "tests/support/test_support.h"

namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;
using winhost::files::InstallTransaction;
using winhost::files::RecoverInterruptedInstallations;
using winhost::files::RollbackRoot;

// Each test gets a fresh WINHOST_ROOT and a target folder holding old.txt. It then either kills a
// forked process in the middle of a transaction, or writes a journal by hand under RollbackRoot(),
// and calls RecoverInterruptedInstallations, whose result is the number of installations it rolled
// back. The cases cover a killed install, a live one, a committed journal, an interrupted
// rollback, a torn last line, a folder whose name begins with a dot, and two nested transactions
// on one file.
class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() : root_env_("WINHOST_ROOT", root_.path()) {
    WriteFile(target_ / "old.txt", "old contents");
  }

  // Writes a journal as a dead process would have left it.
  void LeaveJournal(const std::string& name, const std::string& lines) {
    const std::string folder = RollbackRoot() + "/" + name;
    std::filesystem::create_directories(folder + "/backup");
    WriteFile(folder + "/journal", lines);
  }

  test_support::TempDir root_;
  test_support::TempDir target_;
  test_support::ScopedEnv root_env_;
};

TEST_F(RecoveryTest, ProcessKilledMidInstallIsRolledBackByTheNextRun) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    winhost::files::FileResult error;
    auto t = InstallTransaction::Begin(&error);
    // Distinct exit codes show which step failed if the child ends without dying of a signal.
    if (!t) _exit(2);
    const std::string staged = t->NewStagingPath();
    WriteFile(staged, "new contents");
    if (!t->PlaceFile(staged, target_ / "old.txt")) _exit(3);
    const std::string staged2 = t->NewStagingPath();
    WriteFile(staged2, "added");
    if (!t->PlaceFile(staged2, target_ / "app/bin/added.txt")) _exit(4);
    // SIGKILL skips destructors, so the transaction never rolls back or cleans up, and its journal
    // stays for recovery.
    raise(SIGKILL);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  // Confirms that the change really landed before recovery is asked to undo it.
  ASSERT_EQ(ReadFile(target_ / "old.txt"), "new contents");

  EXPECT_EQ(RecoverInterruptedInstallations(), 1);
  EXPECT_EQ(ReadFile(target_ / "old.txt"), "old contents");
  // The app/bin folders the transaction created are removed too, not only the file.
  EXPECT_FALSE(FileExists(target_ / "app"));
  EXPECT_TRUE(std::filesystem::is_empty(RollbackRoot()));
  // The journal is gone after recovery, so a second call finds nothing.
  EXPECT_EQ(RecoverInterruptedInstallations(), 0);
}

TEST_F(RecoveryTest, LiveInstallationIsLeftAlone) {
  winhost::files::FileResult error;
  auto t = InstallTransaction::Begin(&error);
  ASSERT_TRUE(t);
  const std::string staged = t->NewStagingPath();
  WriteFile(staged, "in progress");
  ASSERT_TRUE(t->PlaceFile(staged, target_ / "live.txt"));
  // This process's own transaction is still open, so recovery skips its journal.
  EXPECT_EQ(RecoverInterruptedInstallations(), 0);
  EXPECT_EQ(ReadFile(target_ / "live.txt"), "in progress");
  ASSERT_TRUE(t->Commit());
}

TEST_F(RecoveryTest, CommittedButUncleanedJournalKeepsTheChanges) {
  WriteFile(target_ / "installed.txt", "kept");
  // A journal that ends in committed is only removed: the file it added stays.
  LeaveJournal("1-1-0", "file-added\t" + (target_ / "installed.txt") + "\ncommitted\n");
  EXPECT_EQ(RecoverInterruptedInstallations(), 0);
  EXPECT_EQ(ReadFile(target_ / "installed.txt"), "kept");
  EXPECT_TRUE(std::filesystem::is_empty(RollbackRoot()));
}

// A process killed while rolling back: the changes it had undone are marked
// and must not be undone twice (that would delete the restored file).
TEST_F(RecoveryTest, InterruptedRollbackIsFinishedNotRepeated) {
  WriteFile(target_ / "restored.txt", "restored original");
  WriteFile(target_ / "added.txt", "ours");
  LeaveJournal("2-2-0", "file-removed\t" + (target_ / "restored.txt") + "\t" + RollbackRoot() +
                            "/2-2-0/backup/0\nfile-added\t" + (target_ / "restored.txt") +
                            "\nfile-added\t" + (target_ / "added.txt") + "\nundone\t1\nundone\t0\n");
  EXPECT_EQ(RecoverInterruptedInstallations(), 1);
  EXPECT_EQ(ReadFile(target_ / "restored.txt"), "restored original");
  EXPECT_FALSE(FileExists(target_ / "added.txt"));
}

TEST_F(RecoveryTest, TornLastLineIsIgnored) {
  WriteFile(target_ / "added.txt", "ours");
  // The last line lacks its newline and its path is cut short, so only the first line is undone
  // and old.txt stays.
  LeaveJournal("3-3-0", "file-added\t" + (target_ / "added.txt") + "\nfile-added\t" + (target_ / "old.t"));
  EXPECT_EQ(RecoverInterruptedInstallations(), 1);
  EXPECT_FALSE(FileExists(target_ / "added.txt"));
  EXPECT_EQ(ReadFile(target_ / "old.txt"), "old contents");
}

TEST_F(RecoveryTest, FolderStillBeingSetUpIsSkipped) {
  // A name that begins with a dot marks a folder that is not ready yet, so its journal is not read
  // even though it lists old.txt as added.
  std::filesystem::create_directories(RollbackRoot() + "/.4-4-0");
  WriteFile(RollbackRoot() + "/.4-4-0/journal", "file-added\t" + (target_ / "old.txt") + "\n");
  EXPECT_EQ(RecoverInterruptedInstallations(), 0);
  EXPECT_EQ(ReadFile(target_ / "old.txt"), "old contents");
}

}  // namespace

// An installation and the nested one it ran (a major upgrade removing the
// earlier product) both keep the same state file: recovered newest first,
// it ends as it was before the older one began, whatever order the
// folders are listed in.
TEST_F(RecoveryTest, NestedInstallationsAreRecoveredNewestFirst) {
  const std::string state = target_ / "products";
  WriteFile(state, "before both");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    winhost::files::FileResult error;
    auto nested = InstallTransaction::Begin(&error);
    // The first transaction preserves "before both"; the second, begun while the first is still
    // open, preserves "after the nested removal".
    if (!nested || !nested->PreserveFile(state)) _exit(2);
    WriteFile(state, "after the nested removal");
    auto outer = InstallTransaction::Begin(&error);
    if (!outer || !outer->PreserveFile(state)) _exit(3);
    WriteFile(state, "after the new registration");
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  // Newest first, the second transaction restores "after the nested removal" and then the first
  // restores "before both"; the reverse order would end with the second transaction's saved
  // content.
  EXPECT_EQ(RecoverInterruptedInstallations(), 2);
  EXPECT_EQ(ReadFile(state), "before both");
}
