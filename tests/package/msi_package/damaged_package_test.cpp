// Damaged packages: truncated and byte-flipped copies of a real package,
// opened read-only and for editing.  Every call gives an error or a value,
// and a file changes only when a commit succeeded.
#include <gtest/gtest.h>

#include <random>

#include "common/text.h"
#include "msi_fixtures.h"
#include "package/msi_package.h"
#include "tests/support/read_package.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// Reads everything a reader of the package would: all Property rows and
// the package code.
void ReadEverything(const std::u16string& path) {
  win::MSIHANDLE database = 0;
  if (win::MsiOpenDatabaseW(path.c_str(), win::MSIDBOPEN_READONLY, &database) != 0) return;
  test_support::ReadEveryProperty(database);
  win::MsiCloseAllHandles();
}

std::string Damaged(const std::string& original, std::mt19937& random, int round) {
  std::string copy = original;
  if (round % 3 == 0) {
    copy.resize(std::uniform_int_distribution<std::size_t>(0, copy.size() - 1)(random));
  } else {
    const int flips = 1 + round % 8;
    for (int i = 0; i < flips; ++i) {
      const auto at = std::uniform_int_distribution<std::size_t>(0, copy.size() - 1)(random);
      copy[at] = static_cast<char>(copy[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
    }
  }
  return copy;
}

TEST(DamagedPackage, EveryCallReturnsAndOnlyCommitsChangeTheFile) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  test_support::TempDir dir;
  const std::string original = test_support::ReadFile(msi_fixtures::MakePackage(dir.path(), "good.msi"));
  const std::string path = dir / "damaged.msi";
  std::mt19937 random(20261212);
  int opened = 0, committed = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string damaged = Damaged(original, random, round);
    test_support::WriteFile(path, damaged);
    ReadEverything(W(path));
    ASSERT_EQ(test_support::ReadFile(path), damaged) << "read-only round " << round;

    win::MSIHANDLE database = 0, view = 0;
    if (win::MsiOpenDatabaseW(W(path).c_str(), win::MSIDBOPEN_TRANSACT, &database) == 0) {
      ++opened;
      if (win::MsiDatabaseOpenViewW(database, u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('X', 'y')", &view) == 0)
        win::MsiViewExecute(view, 0);
      win::MsiCloseAllHandles();  // no commit
    }
    ASSERT_EQ(test_support::ReadFile(path), damaged) << "uncommitted round " << round;

    CMsiPackage package(W(path).c_str());
    if (package.SetProperty(u"DAMAGED", u"round")) {
      ++committed;
      // A commit that succeeded wrote a database that reads back.
      CMsiPackage reread(W(path).c_str());
      EXPECT_EQ(reread.ProductCode, package.ProductCode) << round;
    } else {
      ASSERT_EQ(test_support::ReadFile(path), damaged) << "failed edit round " << round;
    }
  }
  // The damage must not be so mild that nothing failed, nor so harsh that
  // nothing opened.
  EXPECT_GT(opened, 0);
  EXPECT_LT(committed, 300);
}

}  // namespace
