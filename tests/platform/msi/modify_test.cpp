// MsiViewModify: validation from column definitions and row changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "msi_fixtures.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

using test_support::TempDir;

// Converts UTF-8 test text to the UTF-16 strings that the wide MSI calls take, through
// common::FromUtf8.
std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// Each test gets a fresh package from MakePackage with the default spec, so its Property table
// holds EXISTING=old. The package is opened in transact mode and gains a Numbers table, in that
// order.
class Modify : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is kept so that a test can read the file back with msiinfo after committing.
    package_ = msi_fixtures::MakePackage(dir_.path(), "a.msi");
    ASSERT_EQ(win::MsiOpenDatabaseW(W(package_).c_str(), win::MSIDBOPEN_TRANSACT, &database_), 0u);
    // Numbers has a CHAR(8) key, a SHORT and a LONG column, so the validation cases can test key
    // length and integer ranges against real column definitions; the table is created inside the
    // open transaction.
    Run(u"CREATE TABLE `Numbers` (`Key` CHAR(8) NOT NULL, `Small` SHORT, `Big` LONG PRIMARY KEY `Key`)");
  }
  // Closes the database and any view or record a test left open, including those skipped by a
  // failed assertion.
  void TearDown() override { win::MsiCloseAllHandles(); }

  // ASSERT_EQ inside a helper only returns from the helper, so a failed statement is reported but
  // the calling test goes on.
  void Run(const char16_t* sql) {
    win::MSIHANDLE view = 0;
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database_, sql, &view), 0u);
    ASSERT_EQ(win::MsiViewExecute(view, 0), 0u);
    win::MsiCloseHandle(view);
  }
  // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value; the
  // caller owns and must close the returned view.
  win::MSIHANDLE OpenExecuted(const char16_t* sql) {
    win::MSIHANDLE view = 0;
    EXPECT_EQ(win::MsiDatabaseOpenViewW(database_, sql, &view), 0u);
    EXPECT_EQ(win::MsiViewExecute(view, 0), 0u);
    return view;
  }

  TempDir dir_;
  std::string package_;
  win::MSIHANDLE database_ = 0;
};

// One record field to set before a modify call. index is the 1-based field number; when text is
// null, number is written with MsiRecordSetInteger, otherwise number is ignored.
struct Field {
  unsigned index;
  const char16_t* text;  // nullptr: an integer
  int number;
};

TEST_F(Modify, ValidationFollowsTheColumnDefinitions) {
  // 73 characters, one more than the 72 that the "key over 72" case exceeds.
  const std::u16string too_long(73, u'P');
  // expected is the return value of MsiViewModify. The duplicate-key pair expects plain VALIDATE
  // to pass and VALIDATE_NEW to fail, so only the latter is expected to look at existing rows.
  struct Case {
    const char* what;
    const char16_t* table;
    std::vector<Field> fields;
    win::MSIMODIFY mode;
    win::UINT expected;
  } cases[] = {
      {"property with a value", u"Property", {{1, u"NEW", 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE, 0},
      {"empty value", u"Property", {{1, u"NEW", 0}, {2, u"", 0}}, win::MSIMODIFY_VALIDATE, win::ERROR_INVALID_DATA},
      {"empty key", u"Property", {{1, u"", 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE, win::ERROR_INVALID_DATA},
      {"key over 72", u"Property", {{1, too_long.c_str(), 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE,
       win::ERROR_INVALID_DATA},
      {"new key", u"Property", {{1, u"NEW", 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE_NEW, 0},
      {"duplicate key", u"Property", {{1, u"EXISTING", 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE_NEW,
       win::ERROR_INVALID_DATA},
      {"duplicate key, plain validate", u"Property", {{1, u"EXISTING", 0}, {2, u"v", 0}}, win::MSIMODIFY_VALIDATE, 0},
      {"short in range", u"Numbers", {{1, u"k", 0}, {2, nullptr, 32767}, {3, nullptr, -5}}, win::MSIMODIFY_VALIDATE, 0},
      {"short overflow", u"Numbers", {{1, u"k", 0}, {2, nullptr, 40000}}, win::MSIMODIFY_VALIDATE,
       win::ERROR_INVALID_DATA},
      {"text in integer column", u"Numbers", {{1, u"k", 0}, {3, u"abc", 0}}, win::MSIMODIFY_VALIDATE,
       win::ERROR_INVALID_DATA},
      {"number text in integer column", u"Numbers", {{1, u"k", 0}, {3, u"-12", 0}}, win::MSIMODIFY_VALIDATE, 0},
      {"key over 8", u"Numbers", {{1, u"123456789", 0}}, win::MSIMODIFY_VALIDATE, win::ERROR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    // Each case gets its own freshly executed SELECT * view over its table.
    const std::u16string sql = u"SELECT * FROM `" + std::u16string(c.table) + u"`";
    const win::MSIHANDLE view = OpenExecuted(sql.c_str());
    // Property records have 2 fields and Numbers records have 3; unlisted fields stay null. For
    // example, "key over 8" leaves Small and Big null, so only the key length can decide the
    // result.
    const win::MSIHANDLE record = win::MsiCreateRecord(c.table == std::u16string(u"Property") ? 2 : 3);
    for (const Field& f : c.fields) {
      if (f.text)
        win::MsiRecordSetStringW(record, f.index, f.text);
      else
        win::MsiRecordSetInteger(record, f.index, f.number);
    }
    EXPECT_EQ(win::MsiViewModify(view, c.mode, record), c.expected) << c.what;
    win::MsiCloseHandle(record);
    win::MsiCloseHandle(view);
  }
}

TEST_F(Modify, ReplaceUpdatesAFetchedRowAndInsertAddsOne) {
  win::MSIHANDLE view = OpenExecuted(u"SELECT * FROM `Property` WHERE `Property`='EXISTING'");
  win::MSIHANDLE record = 0;
  // The fetched record holds the row EXISTING=old; after field 2 is set, the first REPLACE should
  // turn that row into EXISTING=new.
  ASSERT_EQ(win::MsiViewFetch(view, &record), 0u);
  ASSERT_EQ(win::MsiRecordSetStringW(record, 2, u"new"), 0u);
  EXPECT_EQ(win::MsiViewModify(view, win::MSIMODIFY_REPLACE, record), 0u);
  // Field 1 is the primary key, so the next REPLACE is expected to leave RENAMED=new in place of
  // EXISTING, which the checks after the commit confirm.
  ASSERT_EQ(win::MsiRecordSetStringW(record, 1, u"RENAMED"), 0u);
  EXPECT_EQ(win::MsiViewModify(view, win::MSIMODIFY_REPLACE, record), 0u);  // keys changed: old row goes

  win::MSIHANDLE all = OpenExecuted(u"SELECT * FROM `Property`");
  const win::MSIHANDLE added = win::MsiCreateRecord(2);
  win::MsiRecordSetStringW(added, 1, u"ADDED");
  win::MsiRecordSetStringW(added, 2, u"1");
  EXPECT_EQ(win::MsiViewModify(all, win::MSIMODIFY_INSERT, added), 0u);
  // The same record again: the key ADDED now exists, so the insert is expected to fail.
  EXPECT_EQ(win::MsiViewModify(all, win::MSIMODIFY_INSERT, added), win::ERROR_FUNCTION_FAILED);
  // An empty string makes the field null (see the record tests), so this insert is expected to
  // fail with some nonzero code, as the "empty value" validation case does.
  win::MsiRecordSetStringW(added, 2, u"");
  EXPECT_NE(win::MsiViewModify(all, win::MSIMODIFY_INSERT, added), 0u);
  // Commit before closing the handles, so that msiinfo reads the changes from the file on disk.
  ASSERT_EQ(win::MsiDatabaseCommit(database_), 0u);
  win::MsiCloseAllHandles();

  const auto rows = msi_fixtures::PropertyRows(package_);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "RENAMED=new"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "ADDED=1"), rows.end());
  // rfind(prefix, 0) == 0 is a starts-with test: no row may still begin with "EXISTING=".
  for (const auto& row : rows) EXPECT_NE(row.rfind("EXISTING=", 0), 0u) << row;
}

TEST_F(Modify, ModifyNeedsAnExecutedViewOfOneTable) {
  win::MSIHANDLE view = 0;
  // The view is opened but deliberately never executed.
  ASSERT_EQ(win::MsiDatabaseOpenViewW(database_, u"SELECT * FROM `Property`", &view), 0u);
  const win::MSIHANDLE record = win::MsiCreateRecord(2);
  win::MsiRecordSetStringW(record, 1, u"A");
  win::MsiRecordSetStringW(record, 2, u"B");
  EXPECT_EQ(win::MsiViewModify(view, win::MSIMODIFY_INSERT, record), win::ERROR_FUNCTION_FAILED);
  // 999999 is not a handle this test created, so the call is expected to report an invalid handle
  // rather than fail the insert.
  EXPECT_EQ(win::MsiViewModify(view, win::MSIMODIFY_INSERT, 999999), win::ERROR_INVALID_HANDLE);
  EXPECT_EQ(win::MsiViewModify(view, static_cast<win::MSIMODIFY>(42), record), win::ERROR_INVALID_PARAMETER);
}

}  // namespace
