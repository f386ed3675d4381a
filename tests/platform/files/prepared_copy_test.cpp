// A copy made ahead (PrepareCopy) is what CopyFileIn places only while the
// source is the file that was copied; otherwise the source is copied again,
// and an unused copy leaves nothing behind.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/transaction.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ReadFile;
using test_support::WriteFile;
using winhost::files::InstallTransaction;

// Longer than the time within which a change may not show in a file's times.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

// Checks four things. A copy that PrepareCopy makes ahead is what CopyFileIn places when the
// source is untouched, which is shown by counting opens of the source through inotify. A source
// overwritten in place or replaced by rename is copied anew. A prepared copy left unused, through
// commit, rollback, destruction or a request for another file, leaves the rollback area empty.
// CountOpens drains a nonblocking inotify descriptor until read returns nothing, counting one per
// event and stepping over each event's header plus its name of `len` bytes.
int CountOpens(int watch) {
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len)
      ++opens;
  return opens;
}

class PreparedCopyTest : public ::testing::Test {
 protected:
  // root_ is declared before root_env_, so its path exists when the initializer sets WINHOST_ROOT.
  PreparedCopyTest() : root_env_("WINHOST_ROOT", root_.path()) {}

  std::unique_ptr<InstallTransaction> Begin() {
    winhost::files::FileResult error;
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    auto transaction = InstallTransaction::Begin(&error);
    EXPECT_TRUE(transaction) << error.message;
    return transaction;
  }

  bool NothingLeftBehind() { return std::filesystem::is_empty(winhost::files::RollbackRoot()); }

  test_support::TempDir root_;
  test_support::TempDir files_;
  test_support::ScopedEnv root_env_;
};

TEST_F(PreparedCopyTest, AnUnchangedSourceIsReadOnce) {
  // 4 << 20 is 4194304 bytes, 4 MiB.
  const std::string source = files_ / "package.msi", contents(4 << 20, 'p');
  WriteFile(source, contents);
  LetSettle();
  // The watch starts after the write and the settling wait, so only opens made by the transaction
  // are counted.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, source.c_str(), IN_OPEN), 0);
  auto t = Begin();
  t->PrepareCopy(source);
  ASSERT_TRUE(t->CopyFileIn(source, files_ / "cache/copy.msi"));
  ASSERT_TRUE(t->Commit());
  // One open means PrepareCopy read the source and CopyFileIn reused that copy instead of reading
  // the source again.
  EXPECT_EQ(CountOpens(watch), 1) << "the copy made ahead must be the one placed";
  close(watch);
  EXPECT_EQ(ReadFile(files_ / "cache/copy.msi"), contents);
  EXPECT_TRUE(NothingLeftBehind());
}

TEST_F(PreparedCopyTest, ASourceChangedMeanwhileIsCopiedAgain) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const std::string& contents);
  };
  const Case cases[] = {
      {"overwritten in place, same size",
       [](const std::string& path, const std::string& contents) {
         const int fd = open(path.c_str(), O_WRONLY);
         // The size and the path stay the same, so neither of them alone shows that the file
         // changed.
         ASSERT_EQ(pwrite(fd, contents.data(), contents.size(), 0), static_cast<ssize_t>(contents.size()));
         close(fd);
       }},
      {"replaced by rename",
       [](const std::string& path, const std::string& contents) {
         WriteFile(path + ".new", contents);
         // The rename puts a new file at the path while the copy made ahead is of the old one.
         std::filesystem::rename(path + ".new", path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = files_ / "package.msi";
    WriteFile(source, std::string(4 << 20, 'o'));
    LetSettle();
    auto t = Begin();
    t->PrepareCopy(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the copy made ahead is done by now
    const std::string changed(4 << 20, 'n');
    c.change(source, changed);
    ASSERT_TRUE(t->CopyFileIn(source, files_ / "cache/copy.msi"));
    ASSERT_TRUE(t->Commit());
    EXPECT_EQ(ReadFile(files_ / "cache/copy.msi"), changed);
    EXPECT_TRUE(NothingLeftBehind());
    // Removed so the next case places its copy onto an empty path.
    std::filesystem::remove(files_ / "cache/copy.msi");
  }
}

TEST_F(PreparedCopyTest, AnUnusedCopyLeavesNothing) {
  const std::string source = files_ / "package.msi";
  WriteFile(source, std::string(4 << 20, 'u'));
  LetSettle();
  for (const char* end : {"commit", "rollback", "destroyed", "another file asked for"}) {
    SCOPED_TRACE(end);
    {
      // The inner scope destroys the transaction before NothingLeftBehind runs; the destructor is
      // all the "destroyed" case relies on.
      auto t = Begin();
      t->PrepareCopy(source);
      if (std::string(end) == "commit") {
        ASSERT_TRUE(t->Commit());
      }
      if (std::string(end) == "rollback") {
        ASSERT_TRUE(t->Rollback());
      }
      if (std::string(end) == "another file asked for") {
        WriteFile(files_ / "other.bin", "other");
        // The prepared copy is of package.msi, so this request for other.bin has to be served from
        // other.bin itself.
        ASSERT_TRUE(t->CopyFileIn(files_ / "other.bin", files_ / "placed.bin"));
        EXPECT_EQ(ReadFile(files_ / "placed.bin"), "other");
        ASSERT_TRUE(t->Rollback());
        EXPECT_FALSE(test_support::FileExists(files_ / "placed.bin"));
      }
    }
    EXPECT_TRUE(NothingLeftBehind());
  }
}

}  // namespace
