// Strings beyond code page 1252 written into a code-page-neutral database:
// kept whole, as msiinfo (a reader we did not write) reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/text.h"
#include "msi_fixtures.h"
#include "tests/support/test_support.h"
#include "win/msi.h"

namespace {

std::u16string W(const std::string& text) { return common::FromUtf8(text); }

bool Contains(const std::vector<std::string>& rows, const std::string& row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string DatabaseCodePage(const std::string& file) {
  const std::string exported = msi_fixtures::ExportTable(file, "_ForceCodepage");
  const std::size_t tab = exported.rfind('\t');
  const std::size_t start = exported.rfind('\n', tab) + 1;
  return tab == std::string::npos ? "" : exported.substr(start, tab - start);
}

TEST(CodePage, TextsBeyondCodePage1252AreKeptWhole) {
  const struct {
    const char* value;
    const char* code_page;  ///< of the database afterwards
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x82\xac", "0"},                   // café €: all in 1252
      {"\xc3\xa9\xe5\x90\x8d", "65001"},                   // é and a CJK letter
      {"a\xe5\x90\x8d\xe5\x89\x8d", "65001"},              // ASCII and CJK
      {"\xe5\x90\x8d\xe5\x89\x8d", "65001"},               // CJK alone
      {"T\xc3\xa9ssaly \xf0\x9f\x98\x80 \xd0\x96", "65001"},  // a surrogate pair and Cyrillic
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    test_support::TempDir dir;
    const std::string package = msi_fixtures::MakePackage(dir.path(), "a.msi");
    win::MSIHANDLE database = 0;
    ASSERT_EQ(win::MsiOpenDatabaseW(W(package).c_str(), win::MSIDBOPEN_TRANSACT, &database), 0u);
    // One row by a parameter of a statement, one inserted through a view, one as an SQL literal.
    win::MSIHANDLE update = 0;
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"UPDATE `Property` SET `Value` = ? WHERE `Property` = 'EXISTING'", &update), 0u);
    const win::MSIHANDLE parameter = win::MsiCreateRecord(1);
    win::MsiRecordSetStringW(parameter, 1, W(c.value).c_str());
    EXPECT_EQ(win::MsiViewExecute(update, parameter), 0u);
    win::MSIHANDLE all = 0;
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, u"SELECT * FROM `Property`", &all), 0u);
    ASSERT_EQ(win::MsiViewExecute(all, 0), 0u);
    const win::MSIHANDLE added = win::MsiCreateRecord(2);
    win::MsiRecordSetStringW(added, 1, u"ADDED");
    win::MsiRecordSetStringW(added, 2, W(c.value).c_str());
    EXPECT_EQ(win::MsiViewModify(all, win::MSIMODIFY_INSERT, added), 0u);
    win::MSIHANDLE literal = 0;
    const std::u16string insert = u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('LITERAL', '" + W(c.value) + u"')";
    ASSERT_EQ(win::MsiDatabaseOpenViewW(database, insert.c_str(), &literal), 0u);
    EXPECT_EQ(win::MsiViewExecute(literal, 0), 0u);
    ASSERT_EQ(win::MsiDatabaseCommit(database), 0u);
    win::MsiCloseAllHandles();

    const auto rows = msi_fixtures::PropertyRows(package);
    for (const char* name : {"EXISTING", "ADDED", "LITERAL"})
      EXPECT_TRUE(Contains(rows, std::string(name) + "=" + c.value)) << name;
    EXPECT_EQ(DatabaseCodePage(package), c.code_page);
    // No scratch folder stays beside the database.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

}  // namespace
