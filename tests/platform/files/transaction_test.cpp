// The install transaction on real folders: what Commit keeps and what
// Rollback puts back.
#include "files/transaction.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;
using winhost::files::InstallTransaction;

class TransactionTest : public ::testing::Test {
 protected:
  // Each test gets a target tree with a file to replace, a file to delete and an empty folder to
  // remove. WINHOST_ROOT points at a separate temporary folder, and root_ is declared first so its
  // path exists before root_env_ is built.
  TransactionTest() : root_env_("WINHOST_ROOT", root_.path()) {
    std::filesystem::create_directories(target_ / "kept");
    WriteFile(target_ / "kept/old.txt", "old contents");
    WriteFile(target_ / "kept/doomed.txt", "doomed contents");
    std::filesystem::create_directories(target_ / "kept/empty");
  }

  // Uses EXPECT because ASSERT cannot be used in a function returning a value. The caller gets
  // null on failure.
  std::unique_ptr<InstallTransaction> Begin() {
    winhost::files::FileResult error;
    auto transaction = InstallTransaction::Begin(&error);
    EXPECT_TRUE(transaction) << error.message;
    return transaction;
  }

  // Writes the contents to a path handed out by the transaction, which PlaceFile then puts at its
  // target.
  std::string Staged(InstallTransaction& transaction, const std::string& contents) {
    const std::string path = transaction.NewStagingPath();
    WriteFile(path, contents);
    return path;
  }

  // The whole set of changes of a typical run.
  void MakeChanges(InstallTransaction& t) {
    // Covers every kind of change at once: a file in folders that do not exist yet, a replaced
    // file, a deleted file, a removed empty folder and a new nested folder.
    ASSERT_TRUE(t.PlaceFile(Staged(t, "new contents"), target_ / "new/deep/new.txt"));
    ASSERT_TRUE(t.PlaceFile(Staged(t, "replacement"), target_ / "kept/old.txt"));
    ASSERT_TRUE(t.RemoveFile(target_ / "kept/doomed.txt"));
    ASSERT_TRUE(t.RemoveFolder(target_ / "kept/empty"));
    ASSERT_TRUE(t.CreateFolder(target_ / "made/here"));
  }

  // Both Commit and Rollback must leave the transaction's rollback folder with nothing in it.
  bool RollbackFolderEmpty() { return std::filesystem::is_empty(winhost::files::RollbackRoot()); }

  test_support::TempDir root_;
  test_support::TempDir target_;
  test_support::ScopedEnv root_env_;
};

TEST_F(TransactionTest, CommitKeepsEveryChangeAndDropsBackups) {
  auto t = Begin();
  MakeChanges(*t);
  ASSERT_TRUE(t->Commit());
  EXPECT_EQ(ReadFile(target_ / "new/deep/new.txt"), "new contents");
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "replacement");
  EXPECT_FALSE(FileExists(target_ / "kept/doomed.txt"));
  EXPECT_FALSE(FileExists(target_ / "kept/empty"));
  EXPECT_TRUE(std::filesystem::is_directory(target_ / "made/here"));
  EXPECT_TRUE(RollbackFolderEmpty());
  t.reset();  // the destructor must not undo a committed run
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "replacement");
}

TEST_F(TransactionTest, RollbackPutsTheMachineBack) {
  auto t = Begin();
  MakeChanges(*t);
  ASSERT_TRUE(t->Rollback());
  // The new and made folders exist only because of this run, so rollback removes them whole,
  // deeper levels included.
  EXPECT_FALSE(FileExists(target_ / "new"));
  EXPECT_FALSE(FileExists(target_ / "made"));
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "old contents");
  EXPECT_EQ(ReadFile(target_ / "kept/doomed.txt"), "doomed contents");
  EXPECT_TRUE(std::filesystem::is_directory(target_ / "kept/empty"));
  EXPECT_TRUE(RollbackFolderEmpty());
}

// Leaving scope without Commit or Rollback must undo every change and clear the rollback folder.
TEST_F(TransactionTest, DestroyingAnUnfinishedTransactionRollsBack) {
  {
    auto t = Begin();
    MakeChanges(*t);
  }
  EXPECT_FALSE(FileExists(target_ / "new"));
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "old contents");
  EXPECT_TRUE(RollbackFolderEmpty());
}

// The second replacement must not save the first one as the backup. Rollback returns to the
// contents from before the transaction.
TEST_F(TransactionTest, ReplacingTwiceRestoresTheOriginal) {
  auto t = Begin();
  ASSERT_TRUE(t->PlaceFile(Staged(*t, "first"), target_ / "kept/old.txt"));
  ASSERT_TRUE(t->PlaceFile(Staged(*t, "second"), target_ / "kept/old.txt"));
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "second");
  ASSERT_TRUE(t->Rollback());
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "old contents");
}

// A folder the transaction created but someone else filled is kept on rollback, and the other file
// is untouched.
TEST_F(TransactionTest, FolderFilledByOthersSurvivesRollback) {
  auto t = Begin();
  ASSERT_TRUE(t->CreateFolder(target_ / "shared"));
  WriteFile(target_ / "shared/someone-elses.txt", "not ours");
  ASSERT_TRUE(t->Rollback());
  EXPECT_EQ(ReadFile(target_ / "shared/someone-elses.txt"), "not ours");
}

// RemoveFolder on a folder that still holds files reports success and removes nothing.
TEST_F(TransactionTest, NonEmptyFolderIsNotRemoved) {
  auto t = Begin();
  ASSERT_TRUE(t->RemoveFolder(target_ / "kept"));
  EXPECT_TRUE(FileExists(target_ / "kept/old.txt"));
  ASSERT_TRUE(t->Commit());
}

// Each failure returns a false result with details. Placing a file over a folder names that path
// in the message, and a folder under a file fails. Copying from a missing source gives code 2 and
// creates nothing. The failures leave nothing that Rollback would disturb.
TEST_F(TransactionTest, FailuresAreReportedNotHidden) {
  auto t = Begin();
  const auto folder_in_way = t->PlaceFile(Staged(*t, "x"), target_ / "kept/empty");
  EXPECT_FALSE(folder_in_way);
  EXPECT_NE(folder_in_way.message.find("kept/empty"), std::string::npos) << folder_in_way.message;
  const auto file_in_way = t->CreateFolder(target_ / "kept/old.txt/sub");
  EXPECT_FALSE(file_in_way);
  const auto missing_source = t->CopyFileIn(target_ / "nothing-here", target_ / "copy.txt");
  EXPECT_EQ(missing_source.code, 2u);
  EXPECT_FALSE(FileExists(target_ / "copy.txt"));
  ASSERT_TRUE(t->Rollback());
  EXPECT_TRUE(std::filesystem::is_directory(target_ / "kept/empty"));
  EXPECT_EQ(ReadFile(target_ / "kept/old.txt"), "old contents");
}

// State files (the product registry, registry values) are changed in place
// by their own code; the transaction keeps what they were.
TEST_F(TransactionTest, PreservedStateFilesComeBackOnRollbackOnly) {
  // Runs once rolling back and once committing. PreserveFile on a missing file records its
  // absence, so rollback deletes the file created later. A second call on the same file keeps the
  // first saved copy.
  for (const bool commit : {false, true}) {
    WriteFile(target_ / "state.txt", "before");
    // Removes the file the committing pass creates, so each pass starts with it missing.
    std::filesystem::remove(target_ / "new-state.txt");
    auto t = Begin();
    ASSERT_TRUE(t->PreserveFile(target_ / "state.txt"));
    ASSERT_TRUE(t->PreserveFile(target_ / "new-state.txt"));
    WriteFile(target_ / "state.txt", "during");
    ASSERT_TRUE(t->PreserveFile(target_ / "state.txt"));  // a second call keeps the first copy
    WriteFile(target_ / "state.txt", "after");
    WriteFile(target_ / "new-state.txt", "created");
    ASSERT_TRUE(commit ? t->Commit() : t->Rollback());
    EXPECT_EQ(ReadFile(target_ / "state.txt"), commit ? "after" : "before");
    EXPECT_EQ(FileExists(target_ / "new-state.txt"), commit);
    EXPECT_TRUE(RollbackFolderEmpty());
  }
}

TEST_F(TransactionTest, CopyFromUncompressedSource) {
  // 3 << 20 makes a 3 MiB source. The copy must hold all of it, and the source must stay in place.
  WriteFile(target_ / "source.bin", std::string(3 << 20, 'x'));
  auto t = Begin();
  ASSERT_TRUE(t->CopyFileIn(target_ / "source.bin", target_ / "out/copy.bin"));
  ASSERT_TRUE(t->Commit());
  EXPECT_EQ(ReadFile(target_ / "out/copy.bin"), std::string(3 << 20, 'x'));
  EXPECT_TRUE(FileExists(target_ / "source.bin"));
}

// A target on another file system than WINHOST_ROOT (an administrative image
// on a different disk) is moved by copying; rollback must still restore it.
TEST_F(TransactionTest, TargetOnAnotherFileSystem) {
  // Skipped where /dev/shm is missing. mkdtemp makes a unique folder there, which is removed at
  // the end.
  const std::string shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
  test_support::ScopedEnv other_root("WINHOST_ROOT", root_.path());
  char pattern[] = "/dev/shm/tessaly-files-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  WriteFile(other + "/old.txt", "old on shm");
  {
    auto t = Begin();
    // A replaced file and a newly added file both live on the other file system. Rollback restores
    // the first and deletes the second.
    ASSERT_TRUE(t->PlaceFile(Staged(*t, "new on shm"), other + "/old.txt"));
    ASSERT_TRUE(t->PlaceFile(Staged(*t, "added"), other + "/added.txt"));
    EXPECT_EQ(ReadFile(other + "/old.txt"), "new on shm");
    ASSERT_TRUE(t->Rollback());
  }
  EXPECT_EQ(ReadFile(other + "/old.txt"), "old on shm");
  EXPECT_FALSE(FileExists(other + "/added.txt"));
  std::filesystem::remove_all(other);
}

}  // namespace
