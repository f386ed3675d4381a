// Trial verdicts kept per file state: an unchanged file is recognised
// without being read, and every change of a file, even in place and within
// the same clock tick, is tried again before libmsi reads it here.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "msi/database.h"
#include "msi/trial_open.h"
#include "msi_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using winhost::msi::Database;
using winhost::msi::OpenMode;
using winhost::msi::SurvivesTrialOpen;

// Longer than the time within which a change may not show in a file's times.
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

// Same inode, same size: only the bytes and the file's times change.
void OverwriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A new file renamed over the old one: another inode.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  test_support::WriteFile(path + ".new", bytes);
  ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// Counts the opens of one file while it lives.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenCounter() { close(fd_); }
  int Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len)
        ++opens;
    return opens;
  }

 private:
  int fd_;
};

TEST(TrialOpen, AnUnchangedFileIsRecognisedWithoutBeingOpened) {
  test_support::TempDir dir;
  const std::string path = msi_fixtures::MakePackage(dir.path(), "settled.msi");
  LetSettle();
  OpenCounter opens(path);
  ASSERT_TRUE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
  EXPECT_GT(opens.Take(), 0) << "the first verdict needs the trial";
  ASSERT_TRUE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
  ASSERT_TRUE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
  EXPECT_EQ(opens.Take(), 0) << "a kept verdict must not read the file again";
}

TEST(TrialOpen, EveryChangeOfAFileIsTriedAgain) {
  struct Case {
    const char* what;
    bool settled_before_change;
    void (*change)(const std::string&, const std::string&);
  };
  const Case cases[] = {
      {"overwritten in place right after its verdict", false, &OverwriteInPlace},
      {"overwritten in place long after its verdict", true, &OverwriteInPlace},
      {"replaced by rename right after its verdict", false, &ReplaceByRename},
      {"replaced by rename long after its verdict", true, &ReplaceByRename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    const std::string path = msi_fixtures::MakePackage(dir.path(), "changing.msi");
    const std::string good = test_support::ReadFile(path);
    if (c.settled_before_change) LetSettle();
    ASSERT_TRUE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
    ASSERT_TRUE(SurvivesTrialOpen(path, OpenMode::Transact));
    // Same length, nothing libmsi can read.
    c.change(path, std::string(good.size(), '\x5a'));
    EXPECT_FALSE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
    EXPECT_FALSE(SurvivesTrialOpen(path, OpenMode::Transact));
    win::UINT error = 0;
    EXPECT_EQ(Database::Open(path, OpenMode::ReadOnly, &error), nullptr);
    EXPECT_EQ(error, 110u);
    // And back: the good bytes are good again.
    c.change(path, good);
    EXPECT_TRUE(SurvivesTrialOpen(path, OpenMode::ReadOnly));
    EXPECT_NE(Database::Open(path, OpenMode::ReadOnly, &error), nullptr);
  }
}

TEST(TrialOpen, WhatIsNotARegularFileHasNoVerdict) {
  test_support::TempDir dir;
  EXPECT_FALSE(SurvivesTrialOpen(dir / "absent.msi", OpenMode::ReadOnly));
  EXPECT_FALSE(SurvivesTrialOpen(dir.path(), OpenMode::ReadOnly));
  EXPECT_FALSE(winhost::msi::IdentityOf(dir.path()).has_value());
}

}  // namespace
