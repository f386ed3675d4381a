// SetProperty over real packages, checked with a reader we did not write.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "msi_fixtures.h"
#include "package/msi_package.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;

std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// rows is taken by value, extended and sorted. The comparisons with PropertyRows only hold if
// PropertyRows also lists its NAME=value rows sorted.
std::vector<std::string> With(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// original_ reads package_, so it must be declared after it.
class PropertyEditing : public ::testing::Test {
 protected:
  TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
  TempDir dir_;
  std::string package_ = msi_fixtures::MakePackage(dir_.path(), "download.msi");
  std::vector<std::string> original_ = msi_fixtures::PropertyRows(package_);
};

TEST_F(PropertyEditing, ReplacesAnExistingRowAndInsertsAMissingOne) {
  CMsiPackage package(W(package_).c_str());
  // The fixture holds EXISTING=old. That row is replaced, and DOWNLOADPATH is added as a new row.
  EXPECT_TRUE(package.SetProperty(u"EXISTING", u"new value"));
  EXPECT_TRUE(package.SetProperty(u"DOWNLOADPATH", u"http://127.0.0.1/files/"));
  std::vector<std::string> expected;
  for (const auto& row : original_) expected.push_back(row == "EXISTING=old" ? "EXISTING=new value" : row);
  EXPECT_EQ(msi_fixtures::PropertyRows(package_), With(expected, {"DOWNLOADPATH=http://127.0.0.1/files/"}));
}

// Each rejected call (an empty value, an empty name or an overlong name) must leave the file bytes
// identical, so rejection happens before anything is committed.
TEST_F(PropertyEditing, EveryFailureLeavesTheFileByteForByte) {
  const std::string before = test_support::ReadFile(package_);
  // 73 characters, which the case below names as longer than the key column.
  const std::u16string too_long_name(73, u'N');
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {"empty value for an existing row", u"EXISTING", u""},
      {"empty value for a new row", u"NEWPROP", u""},
      {"name longer than the key column", too_long_name, u"v"},
      {"empty name", u"", u"v"},
  };
  CMsiPackage package(W(package_).c_str());
  for (const Case& c : cases) {
    EXPECT_FALSE(package.SetProperty(c.name, c.value)) << c.what;
    EXPECT_EQ(test_support::ReadFile(package_), before) << c.what;
  }
  EXPECT_EQ(msi_fixtures::PropertyRows(package_), original_);
}

// Both a missing path and a file that is not a database return false, and the text file keeps its
// contents.
TEST_F(PropertyEditing, NoPathOrNoDatabaseGivesFalseAndTouchesNothing) {
  CMsiPackage no_path;
  EXPECT_FALSE(no_path.SetProperty(u"A", u"b"));
  test_support::WriteFile(dir_ / "text.msi", "not a database");
  CMsiPackage text(W(dir_ / "text.msi").c_str());
  EXPECT_FALSE(text.SetProperty(u"A", u"b"));
  EXPECT_EQ(test_support::ReadFile(dir_ / "text.msi"), "not a database");
}

// A failure between two successes neither undoes the first nor blocks the third, since each
// successful call commits on its own.
TEST_F(PropertyEditing, EachCallCommitsOnItsOwn) {
  CMsiPackage package(W(package_).c_str());
  EXPECT_TRUE(package.SetProperty(u"DOWNLOADFILE_1", u"Tessaly20Vx64.msi"));
  EXPECT_FALSE(package.SetProperty(u"DOWNLOADFILE_2", u""));
  EXPECT_TRUE(package.SetProperty(u"DOWNLOADFILE_3", u"Tessaly20.msi"));
  EXPECT_EQ(msi_fixtures::PropertyRows(package_),
            With(original_, {"DOWNLOADFILE_1=Tessaly20Vx64.msi", "DOWNLOADFILE_3=Tessaly20.msi"}));
}

}  // namespace
