// build/download_package/download.msi read back with msiinfo (msitools), a
// reader we did not write: its tables, rows, summary information, the
// custom-action library and the pictures it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>

#include "tests/download_package/database/expected_tables.h"
#include "tests/support/test_support.h"

namespace {

using download_package_test::Row;
using download_package_test::Rows;

// The package the build writes; every test here reads it through msiinfo without changing it.
std::string Package() { return test_support::BuildDir() + "/download_package/download.msi"; }

/// Runs msiinfo in a scratch folder: exporting a table with streams writes
/// them as files into the current folder.
std::string MsiInfo(const std::vector<std::string>& arguments) {
  // A function-local static, so one folder is created on first use and shared by every call.
  // Streams that successive exports write out land side by side there.
  static const test_support::TempDir scratch;
  // "env -C" runs msiinfo with the scratch folder as its working directory, so extracted stream
  // files stay out of the test's own folder.
  std::vector<std::string> argv{"/usr/bin/env", "-C", scratch.path(), "/usr/bin/msiinfo"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto run = test_support::Run(argv);
  // A non-zero exit is recorded as a failure, but the output is still returned, so callers go on
  // parsing whatever msiinfo printed.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing carriage return, so exports with CRLF line ends do not leave '\r' in the
    // last field of each row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

Row Fields(const std::string& line) {
  Row fields;
  std::size_t start = 0;
  // Splits at every tab and keeps empty fields: "a\t\tb" gives {"a", "", "b"}. A line without tabs
  // gives one field, and a trailing tab gives a trailing empty field.
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

/// A table as msiinfo exports it: column names, column types, rows.
struct Table {
  Row columns;
  Row types;
  Rows rows;
};

Table Export(const std::string& name) {
  const auto lines = Lines(MsiInfo({"export", Package(), name}));
  Table table;
  // Fewer than three lines means there is no header, so the table comes back with no columns and
  // zero rows.
  if (lines.size() < 3) return table;
  table.columns = Fields(lines[0]);
  table.types = Fields(lines[1]);
  // The third line of an IDT export holds the table name and its key columns, so rows begin at the
  // fourth line.
  for (std::size_t i = 3; i < lines.size(); ++i) table.rows.push_back(Fields(lines[i]));
  return table;
}

// Takes its argument by value and sorts the copy, so comparisons ignore row order.
Rows Sorted(Rows rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const auto& line : Lines(MsiInfo({"tables", Package()})))
    if (!line.empty() && line != "_SummaryInformation" && line != "_ForceCodepage") names.insert(line);
  return names;
}

TEST(DownloadPackageDatabase, HoldsTheRowsOfEveryTable) {
  const std::map<std::string, std::size_t> filled = {
      {"ActionText", 36}, {"AppSearch", 6},  {"Binary", 9},       {"Component", 1},
      {"Control", 40},    {"ControlEvent", 14}, {"CustomAction", 18}, {"Dialog", 5},
      {"Directory", 1},   {"DrLocator", 4},  {"Error", 166},     {"EventMapping", 3},
      {"InstallExecuteSequence", 23}, {"InstallUISequence", 9}, {"Property", 39},
      {"RegLocator", 2},  {"Signature", 4},  {"TextStyle", 3},   {"UIText", 3},
  };
  const auto names = TableNames();
  // The 67 names include _Validation and every empty table, not just the 19 filled ones.
  EXPECT_EQ(names.size(), 67u);
  EXPECT_TRUE(names.count("_Validation"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name == "_Validation") continue;
    const auto count = filled.find(name);
    // Any table not listed in `filled` must export zero rows.
    EXPECT_EQ(Export(name).rows.size(), count == filled.end() ? 0u : count->second);
  }
  for (const auto& [name, count] : filled) EXPECT_TRUE(names.count(name)) << name;
  // These tables must exist even though they hold no rows.
  for (const char* empty : {"Feature", "FeatureComponents", "File", "Media", "Registry", "Upgrade", "LaunchCondition",
                            "Shortcut", "Icon", "Class", "ProgId", "Extension"})
    EXPECT_TRUE(names.count(empty)) << empty;
}

TEST(DownloadPackageDatabase, TablesHoldExactlyTheirRows) {
  // Each case refers to a Rows object from expected_tables.h rather than copying it.
  const struct {
    const char* table;
    const Rows& rows;
  } cases[] = {
      {"Property", download_package_test::kProperty},
      {"CustomAction", download_package_test::kCustomAction},
      {"InstallExecuteSequence", download_package_test::kInstallExecuteSequence},
      {"InstallUISequence", download_package_test::kInstallUISequence},
      {"Dialog", download_package_test::kDialog},
      {"Control", download_package_test::kControl},
      {"ControlEvent", download_package_test::kControlEvent},
      {"EventMapping", download_package_test::kEventMapping},
      {"TextStyle", download_package_test::kTextStyle},
      {"UIText", download_package_test::kUIText},
      {"ActionText", download_package_test::kActionText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(Sorted(Export(c.table).rows), Sorted(c.rows));
  }
}

TEST(DownloadPackageDatabase, ErrorTableHasEveryStandardRowAndTheGivenTexts) {
  std::map<int, std::string> messages;
  // Keyed by the numeric first column, so the map iterates in numeric order.
  for (const Row& row : Export("Error").rows) messages[std::stoi(row.at(0))] = row.at(1);
  std::set<int> expected{32, 33, 1101};
  const std::pair<int, int> ranges[] = {{0, 23}, {1301, 1336}, {1401, 1410}, {1500, 1503}, {1601, 1611},
                                        {1701, 1733}, {1801, 1807}, {1901, 1938}};
  // Each range is inclusive. The eight ranges add 24+36+10+4+11+33+7+38 = 163 numbers, and with
  // 32, 33 and 1101 that makes 166, the Error row count in `filled`.
  for (const auto& [first, last] : ranges)
    for (int number = first; number <= last; ++number) expected.insert(number);
  std::set<int> present;
  for (const auto& entry : messages) present.insert(entry.first);
  EXPECT_EQ(present, expected);
  for (const Row& given : download_package_test::kGivenErrors)
    EXPECT_EQ(messages[std::stoi(given[0])], given[1]) << given[0];
  EXPECT_EQ(messages[3], "");
  EXPECT_EQ(messages[6], "");
  // Every other row has a text of its own.
  for (const auto& [number, text] : messages) {
    if (number != 3 && number != 6) {
      EXPECT_FALSE(text.empty()) << number;
    }
  }
}

TEST(DownloadPackageDatabase, SearchAndComponentRows) {
  // Every search key ends in this suffix, so each row below is built from it.
  const std::string guid = ".AC41D5C3_EABA_4DCA_AC73_380E60977893";
  const std::string key = "Software\\Classes\\CLSID\\{F414C260-6AC0-11CF-B6D1-00AA00BBBB58}\\InprocServer32";
  EXPECT_EQ(Sorted(Export("AppSearch").rows),
            Sorted({{"JSCRIPT_CLASS_X86", "JScript_Class_x86" + guid}, {"JSCRIPT_CLASS_X64", "JScript_Class_x64" + guid},
                    {"JSCRIPT_DLL_X86", "JScript_Dll_x86" + guid}, {"JSCRIPT_DLL_X64", "JScript_Dll_x64" + guid},
                    {"REGSVR_X86", "RegSvr_x86" + guid}, {"REGSVR_X64", "RegSvr_x64" + guid}}));
  // The two locator rows differ only in their last column.
  EXPECT_EQ(Sorted(Export("RegLocator").rows),
            Sorted({{"JScript_Class_x86" + guid, "2", key, "", "1"}, {"JScript_Class_x64" + guid, "2", key, "", "17"}}));
  EXPECT_EQ(Sorted(Export("DrLocator").rows),
            Sorted({{"JScript_Dll_x86" + guid, "", "[SystemFolder]", "0"}, {"JScript_Dll_x64" + guid, "", "[System64Folder]", "0"},
                    {"RegSvr_x86" + guid, "", "[SystemFolder]", "0"}, {"RegSvr_x64" + guid, "", "[System64Folder]", "0"}}));
  EXPECT_EQ(Sorted(Export("Signature").rows),
            Sorted({{"JScript_Dll_x86" + guid, "jscript.dll", "5.0.0.0", "", "", "", "", "", "0"},
                    {"JScript_Dll_x64" + guid, "jscript.dll", "5.0.0.0", "", "", "", "", "", "0"},
                    {"RegSvr_x86" + guid, "regsvr32.exe", "5.0.0.0", "", "", "", "", "", "0"},
                    {"RegSvr_x64" + guid, "regsvr32.exe", "5.0.0.0", "", "", "", "", "", "0"}}));
  EXPECT_EQ(Export("Directory").rows, Rows({{"TARGETDIR", "", "SourceDir"}}));
  EXPECT_EQ(Export("Component").rows, Rows({{"_Empty", "", "TARGETDIR", "0", "", ""}}));
}

TEST(DownloadPackageDatabase, ValidationDescribesEveryColumn) {
  std::set<std::pair<std::string, std::string>> described;
  std::map<std::pair<std::string, std::string>, std::string> nullable;
  for (const Row& row : Export("_Validation").rows) {
    described.insert({row.at(0), row.at(1)});
    nullable[{row.at(0), row.at(1)}] = row.at(2);
  }
  std::set<std::pair<std::string, std::string>> columns;
  for (const std::string& name : TableNames()) {
    if (name == "_Validation") continue;
    const Table table = Export(name);
    ASSERT_EQ(table.columns.size(), table.types.size()) << name;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      columns.insert({name, table.columns[i]});
      // Upper-case type letters are the nullable columns.
      const bool may_be_null = std::isupper(static_cast<unsigned char>(table.types[i][0])) != 0;
      const std::string expected = may_be_null ? "Y" : "N";
      // operator[] yields "" for a column with no _Validation row, so an undescribed column fails
      // here as well as in the set comparison below.
      EXPECT_EQ(nullable[std::make_pair(name, table.columns[i])], expected) << name << "." << table.columns[i];
    }
  }
  // Comparing whole sets catches both directions: columns that lack a description, and
  // descriptions of columns that do not exist.
  EXPECT_EQ(described, columns);
}

TEST(DownloadPackageDatabase, SummaryInformation) {
  const std::string summary = MsiInfo({"suminfo", Package()});
  // The trailing blank in "Version: 200 " and the others keeps a longer number such as 2000 from
  // matching.
  for (const char* line : {"Title: Installation Database\n", "Subject: Download\n", "Author: \n",
                           "Keywords: Installer,MSI,Database\n", "Comments: \n", "Template: Intel;0\n",
                           "Revision number (UUID): {AE3E50E8-4583-4EC7-8B26-23698D61DCBD}\n", "Version: 200 ",
                           "Source: 2 ", "Security: 0 "})
    EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
  std::map<std::string, std::string> properties;
  for (const Row& row : Export("_SummaryInformation").rows) properties[row.at(0)] = row.at(1);
  EXPECT_EQ(properties["1"], "1252");  // the summary's code page
  // The database itself is code-page neutral.
  const auto codepage = Lines(MsiInfo({"export", Package(), "_ForceCodepage"}));
  // Read through Lines, not Export: the code page sits on the third line, which Export skips
  // because its rows start at the fourth.
  ASSERT_GE(codepage.size(), 3u);
  EXPECT_EQ(Fields(codepage[2]).at(0), "0");
}

// msiinfo extract prints the stream's raw bytes, which are kept in a std::string, embedded NULs
// included.
std::string Stream(const std::string& name) { return MsiInfo({"extract", Package(), name}); }

std::uint32_t Le(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  // Little-endian, with `size` of at most 4 bytes: bytes 0x36 0x00 give 54. at() throws when the
  // read would pass the end.
  for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
  return value;
}

TEST(DownloadPackageDatabase, CarriesTheBuildsLibraryAsDownload2) {
  const std::string library = test_support::ReadFile(test_support::BuildDir() + "/lib/MsiDownload2.so");
  ASSERT_FALSE(library.empty());
  // A byte-for-byte comparison with the built library; EXPECT_TRUE keeps the whole binary out of
  // the failure message.
  EXPECT_TRUE(Stream("Binary.Download2") == library) << "the Download2 row differs from build/lib/MsiDownload2.so";
}

TEST(DownloadPackageDatabase, PicturesAreRunLengthBitmapsAndSixteenColourIcons) {
  const struct {
    const char* name;
    std::uint32_t width, height, bits, compression;
  } bitmaps[] = {
      {"BannerBitmap", 500, 63, 8, 1}, {"LogoBitmap", 100, 100, 8, 1},  {"DialogBitmap", 500, 314, 8, 1},
      {"TopLine", 50, 4, 4, 2},        {"BottomLine", 50, 4, 4, 2},     {"BottomBitmap", 500, 63, 4, 2},
  };
  for (const auto& b : bitmaps) {
    SCOPED_TRACE(b.name);
    const std::string bytes = Stream(std::string("Binary.") + b.name);
    // A bitmap needs its 14-byte file header and 40-byte info header, 54 bytes in all, before any
    // field below can be read.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
    // Offsets 18, 22, 28 and 30 of the file are the info header's width, height, bits per pixel
    // and compression. Compression 1 is 8-bit run-length and 2 is 4-bit run-length.
    EXPECT_EQ(Le(bytes, 18, 4), b.width);
    EXPECT_EQ(Le(bytes, 22, 4), b.height);
    EXPECT_EQ(Le(bytes, 28, 2), b.bits);
    EXPECT_EQ(Le(bytes, 30, 4), b.compression);
    // The run-length data fills the file after the palette and ends the bitmap.
    EXPECT_EQ(Le(bytes, 10, 4) + Le(bytes, 34, 4), bytes.size());
    // 00 01 is the run-length code for the end of the bitmap. The length 2 is given so the leading
    // NUL is kept.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0\1", 2));
  }
  const struct {
    const char* name;
    std::vector<std::uint32_t> sizes;
  } icons[] = {{"InfoIcon", {32, 16}}, {"ExclamationIcon", {32}}};
  for (const auto& icon : icons) {
    SCOPED_TRACE(icon.name);
    const std::string bytes = Stream(std::string("Binary.") + icon.name);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(Le(bytes, 0, 4), 0x10000u);  // reserved 0, type 1 (icon)
    ASSERT_EQ(Le(bytes, 4, 2), icon.sizes.size());
    for (std::size_t i = 0; i < icon.sizes.size(); ++i) {
      // Entries follow the 6-byte header at 16 bytes each, so the second entry starts at 22.
      const std::size_t entry = 6 + 16 * i;
      // In each entry, byte 0 is the width, byte 1 the height, byte 2 the colour count, and the
      // image's size and offset are the 32-bit fields at 8 and 12.
      EXPECT_EQ(Le(bytes, entry, 1), icon.sizes[i]);
      EXPECT_EQ(Le(bytes, entry + 1, 1), icon.sizes[i]);
      EXPECT_EQ(Le(bytes, entry + 2, 1), 16u);  // colours
      const std::uint32_t size = Le(bytes, entry + 8, 4), offset = Le(bytes, entry + 12, 4);
      // The image must lie wholly inside the file before its header is read.
      ASSERT_LE(offset + size, bytes.size());
      // The image begins with a 40-byte bitmap info header: size (4), width (4), height (4) and
      // planes (2) put the bit count at offset 14.
      EXPECT_EQ(Le(bytes, offset + 14, 2), 4u);  // bits per pixel of the image itself
    }
  }
}

}  // namespace
