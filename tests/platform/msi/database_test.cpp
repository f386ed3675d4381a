// Databases over real files: opening, views, fetching, summary information,
// transactions and handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "common/text.h"
#include "msi_fixtures.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

using test_support::TempDir;

// Converts UTF-8 paths and values to the UTF-16 strings that the wide MSI calls take.
std::u16string W(const std::string& text) { return common::FromUtf8(text); }

// Reads field 1 of the first row of a query, or "" with the failing code.
std::string FirstValue(win::MSIHANDLE database, const std::u16string& sql, win::UINT* error) {
  // Each step runs only if every step before it succeeded, so *error holds the first failing code
  // and value stays empty after a failure.
  win::MSIHANDLE view = 0, record = 0;
  *error = win::MsiDatabaseOpenViewW(database, sql.c_str(), &view);
  if (*error == 0) *error = win::MsiViewExecute(view, 0);
  if (*error == 0) *error = win::MsiViewFetch(view, &record);
  std::string value;
  if (*error == 0) {
    char16_t buffer[260];
    // The size is given in characters, matching the 260-unit buffer.
    win::DWORD size = 260;
    *error = win::MsiRecordGetStringW(record, 1, buffer, &size);
    value = common::ToUtf8(buffer);
  }
  // The view is closed before both handles are released, so the caller is left with just the
  // database handle it passed in.
  win::MsiViewClose(view);
  win::MsiCloseHandle(record);
  win::MsiCloseHandle(view);
  return value;
}

TEST(Database, ReadsPropertyOfAWixlPackageAndFetchEndsWithNoMoreItems) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  win::MSIHANDLE database = 0;
  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_READONLY, &database), 0u);
  win::UINT error = 0;
  EXPECT_EQ(FirstValue(database, u"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'", &error),
            "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(error, 0u);

  win::MSIHANDLE view = 0, record = 0;
  ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"SELECT * FROM `Property` WHERE `Property`='EXISTING'", &view), 0u);
  ASSERT_EQ(win::MsiViewExecute(view, 0), 0u);
  ASSERT_EQ(win::MsiViewFetch(view, &record), 0u);
  // SELECT * on Property yields its two columns.
  EXPECT_EQ(win::MsiRecordGetFieldCount(record), 2u);
  // Fetching past the last row returns ERROR_NO_MORE_ITEMS and writes 0 into record, although the
  // record fetched before stays open.
  EXPECT_EQ(win::MsiViewFetch(view, &record), win::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(record, 0u);
  EXPECT_EQ(win::MsiCloseAllHandles(), 3u);  // database, view and the one record fetched
}

// Every failure must also leave the output handle at 0, which is why it starts at 77.
TEST(Database, OpenFailuresAreResults) {
  TempDir dir;
  test_support::WriteFile(dir / "text.msi", "this is not a compound file");
  struct Case {
    std::string path;
    win::LPCWSTR mode;
    win::UINT expected;
  } cases[] = {
      {dir / "text.msi", win::MSIDBOPEN_READONLY, 110},
      {dir / "text.msi", win::MSIDBOPEN_TRANSACT, 110},
      {dir / "missing.msi", win::MSIDBOPEN_READONLY, 110},
      {dir.path(), win::MSIDBOPEN_READONLY, 110},
      {"", win::MSIDBOPEN_READONLY, win::ERROR_INVALID_PARAMETER},
  };
  // A text file, a missing file and a directory all fail with the same code 110 in either mode;
  // only an empty path is refused as a bad parameter.
  for (const Case& c : cases) {
    win::MSIHANDLE database = 77;
    EXPECT_EQ(win::MsiOpenDatabaseW(W(c.path).c_str(), c.mode, &database), c.expected) << c.path;
    EXPECT_EQ(database, 0u) << c.path;
  }
  // The failed transacted open must not have altered the text file.
  EXPECT_EQ(test_support::ReadFile(dir / "text.msi"), "this is not a compound file");
}

TEST(Database, BadStatementsFailAtOpenView) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  win::MSIHANDLE database = 0, view = 0;
  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_READONLY, &database), 0u);
  // A misspelt keyword, an unknown table and a cut-off statement are all rejected when the view is
  // opened, leaving view at 0.
  for (const char16_t* sql : {u"SELEKT * FROM `Property`", u"SELECT * FROM `NoSuchTable`", u"SELECT * FROM"}) {
    EXPECT_NE(win::MsiDatabaseOpenViewW(database, sql, &view), 0u) << common::ToUtf8(sql);
    EXPECT_EQ(view, 0u);
  }
  // A handle number that was never issued is reported as ERROR_INVALID_HANDLE.
  EXPECT_EQ(win::MsiViewFetch(12345, &view), win::ERROR_INVALID_HANDLE);
  win::MsiCloseHandle(database);
}

TEST(Database, SummaryPackageCodeMatchesTheReferenceReader) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  win::MSIHANDLE database = 0, summary = 0;
  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_READONLY, &database), 0u);
  // Passing the open database handle with no path reads that database's own summary.
  ASSERT_EQ(win::MsiGetSummaryInformationW(database, nullptr, 0, &summary), 0u);
  char16_t buffer[260] = u"";
  win::DWORD size = 260;
  win::UINT type = 0;
  // Property 9 is read as text; the integer and time outputs are not wanted, so they are passed as
  // null.
  ASSERT_EQ(win::MsiSummaryInfoGetPropertyW(summary, 9, &type, nullptr, nullptr, buffer, &size), 0u);
  EXPECT_EQ(type, win::VT_LPSTR);
  EXPECT_EQ(common::ToUtf8(buffer), msi_fixtures::PackageCodeOf(package));
  // size comes back as the string's length without the terminator, and a braced GUID is 38
  // characters.
  EXPECT_EQ(size, 38u);
  win::MsiCloseAllHandles();
}

TEST(Database, TransactChangesNothingBeforeCommitAndEverythingAfter) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  // The file's bytes are kept for comparison after each step of the first, uncommitted round.
  const std::string before = test_support::ReadFile(package);
  win::MSIHANDLE database = 0, view = 0;
  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_TRANSACT, &database), 0u);
  ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ADDED', 'yes')", &view), 0u);
  ASSERT_EQ(win::MsiViewExecute(view, 0), 0u);
  win::MsiCloseHandle(view);
  // The executed insert must not reach the file while the transaction is open.
  EXPECT_EQ(test_support::ReadFile(package), before);
  win::MsiCloseHandle(database);  // closed without commit: nothing written
  EXPECT_EQ(test_support::ReadFile(package), before);

  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_TRANSACT, &database), 0u);
  ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ADDED', 'yes')", &view), 0u);
  ASSERT_EQ(win::MsiViewExecute(view, 0), 0u);
  // Only after the commit does the insert reach the file, and the reference reader then lists
  // ADDED=yes.
  ASSERT_EQ(win::MsiDatabaseCommit(database), 0u);
  win::MsiCloseAllHandles();
  const auto rows = msi_fixtures::PropertyRows(package);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "ADDED=yes"), rows.end());
  // A 38-character package code shows that the commit kept the summary stream.
  EXPECT_EQ(msi_fixtures::PackageCodeOf(package).size(), 38u);  // summary kept
  // Nothing of the commit is left beside the file.
  int entries = 0;
  // Counts every directory entry other than the package; each bool adds as 0 or 1.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path() != package;
  EXPECT_EQ(entries, 0);
}

TEST(Database, ReadOnlyRefusesChanges) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  win::MSIHANDLE database = 0, view = 0;
  ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_READONLY, &database), 0u);
  // A read-only database still opens the DELETE view; the refusal comes only at execution.
  ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"DELETE FROM `Property` WHERE `Property`='EXISTING'", &view), 0u);
  EXPECT_EQ(win::MsiViewExecute(view, 0), win::ERROR_ACCESS_DENIED);
  win::MsiCloseAllHandles();
}

TEST(Database, DatabaseMadeThroughTheLayerIsReadByTheReferenceTool) {
  TempDir dir;
  const std::string path = dir / "made.msi";
  win::MSIHANDLE database = 0, view = 0, summary = 0;
  // MSIDBOPEN_CREATE makes a new file at a path that did not exist before.
  ASSERT_EQ(win::MsiOpenDatabaseW(W(path).c_str(), win::MSIDBOPEN_CREATE, &database), 0u);
  for (const char16_t* sql : {u"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL "
                              u"LOCALIZABLE PRIMARY KEY `Property`)",
                              u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', '{C0DE}')"}) {
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, sql, &view), 0u);
    ASSERT_EQ(win::MsiViewExecute(view, 0), 0u);
    win::MsiCloseHandle(view);
  }
  // The update count of 5 lets the summary be written. Persist is called before the commit, which
  // then writes the summary into the file together with the table.
  ASSERT_EQ(win::MsiGetSummaryInformationW(database, nullptr, 5, &summary), 0u);
  ASSERT_EQ(win::MsiSummaryInfoSetPropertyW(summary, 9, win::VT_LPSTR, 0, nullptr, u"{PACKAGE-CODE}"), 0u);
  ASSERT_EQ(win::MsiSummaryInfoPersist(summary), 0u);
  ASSERT_EQ(win::MsiDatabaseCommit(database), 0u);
  win::MsiCloseAllHandles();
  // The reference reader must see exactly the one inserted row and the package code set here.
  EXPECT_EQ(msi_fixtures::PropertyRows(path), std::vector<std::string>{"ProductCode={C0DE}"});
  EXPECT_EQ(msi_fixtures::PackageCodeOf(path), "{PACKAGE-CODE}");
}

TEST(Handles, CloseAllClosesOnlyTheCallingThreadsHandles) {
  // MSI handles belong to the thread that made them.
  const win::MSIHANDLE mine = win::MsiCreateRecord(1);
  win::MSIHANDLE theirs = 0;
  std::thread([&] { theirs = win::MsiCreateRecord(1); }).join();
  // Only this thread's record counts, so one handle is closed and mine becomes invalid, while
  // theirs stays usable until it is closed explicitly.
  EXPECT_EQ(win::MsiCloseAllHandles(), 1u);
  EXPECT_EQ(win::MsiRecordSetStringW(mine, 1, u"x"), win::ERROR_INVALID_HANDLE);
  EXPECT_EQ(win::MsiRecordSetStringW(theirs, 1, u"x"), 0u);
  EXPECT_EQ(win::MsiCloseHandle(theirs), 0u);
}

TEST(Handles, ThreadsReadTheSameDatabaseAtOnce) {
  TempDir dir;
  const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Four threads with 25 rounds each make 100 tries, each opening its own read-only handle to the
  // same file.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        win::MSIHANDLE database = 0;
        // A failed open skips the round uncounted, so good then falls short of 100.
        if (win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_READONLY, &database) != 0) continue;
        win::UINT error = 0;
        const std::string code =
            FirstValue(database, u"SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'", &error);
        // After FirstValue only the thread's database handle is left. CloseAllHandles returning 1
        // therefore also shows that no other thread's handles were counted.
        if (error == 0 && code == "{11111111-2222-3333-4444-555555555555}" && win::MsiCloseAllHandles() == 1) ++good;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 100);
}

}  // namespace
