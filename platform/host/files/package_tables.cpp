// Reading the file-related tables through the database layer.
#include "files/package_tables.h"

#include <algorithm>

#include "common/text.h"
#include "msi/database.h"

namespace winhost::files {
namespace {

// A table the package lacks yields no rows and no error.
std::vector<msi::Record> Rows(msi::Database& database, std::string_view table, std::string_view sql,
                              std::string* error) {
  if (!database.HasTable(table)) return {};
  msi::QueryResult result = database.Run(sql);
  // The rows are still returned after a failed query; the caller checks `error` once, after every
  // table. A later failure overwrites an earlier message.
  if (result.error != 0)
    *error = "Cannot read the " + std::string(table) + " table (error " + std::to_string(result.error) + ")";
  return std::move(result.rows);
}

}  // namespace

// The file's own bits win over the package's word count, and Compressed is tested first, so a file
// with both bits counts as compressed. Example: with word_count 2, attributes 0x1000 gives false
// and attributes 0 gives true.
bool PackageTables::IsCompressed(const FileRow& file) const {
  if (file.attributes & kFileCompressed) return true;
  if (file.attributes & kFileNoncompressed) return false;
  return (word_count & kCompressedSource) != 0;
}

// Relies on `media` being sorted by last_sequence. With rows ending at 10 and 25, sequence 11
// finds the row ending at 25, and sequence 30 finds none.
const MediaRow* PackageTables::MediaFor(int sequence) const {
  for (const MediaRow& row : media)
    if (sequence <= row.last_sequence) return &row;
  return nullptr;
}

// Record columns are numbered from 1, in the order of each SELECT.
std::unique_ptr<PackageTables> ReadPackageTables(msi::Database& database, std::string* error) {
  auto tables = std::make_unique<PackageTables>();
  for (const auto& r : Rows(database, "Directory", "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`", error))
    tables->directories.push_back({r.Text(1), r.Text(2), r.Text(3)});
  for (const auto& r : Rows(database, "Component", "SELECT `Component`, `Directory_` FROM `Component`", error))
    tables->components.push_back({r.Text(1), r.Text(2)});
  for (const auto& r : Rows(database, "File",
                            "SELECT `File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence` FROM `File`", error)) {
    FileRow row{r.Text(1), r.Text(2), r.Text(3)};
    row.size = static_cast<std::uint32_t>(r.Integer(4));
    // A null Attributes reads as 0, so IsCompressed falls back to the word count.
    row.attributes = r.IsNull(5) ? 0 : r.Integer(5);
    row.sequence = r.Integer(6);
    tables->files.push_back(std::move(row));
  }
  for (const auto& r : Rows(database, "Media", "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media`", error))
    tables->media.push_back({r.Integer(1), r.Integer(2), r.Text(3)});
  for (const auto& r : Rows(database, "CreateFolder", "SELECT `Directory_`, `Component_` FROM `CreateFolder`", error))
    tables->create_folders.push_back({r.Text(1), r.Text(2)});
  for (const auto& r : Rows(database, "RemoveFile",
                            "SELECT `FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`", error))
    tables->remove_files.push_back({r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Integer(5)});
  // Any table's error discards every row read so far.
  if (!error->empty()) return nullptr;
  // Summary property 15 is the word count. An absent property reads as 0: long source names and
  // uncompressed files.
  const msi::SummaryValue words = database.Summary(15);
  tables->word_count = words.type == win::VT_EMPTY ? 0 : words.integer;
  // std::sort is not stable, so files sharing a sequence number may end up in any order.
  std::sort(tables->files.begin(), tables->files.end(),
            [](const FileRow& a, const FileRow& b) { return a.sequence < b.sequence; });
  std::sort(tables->media.begin(), tables->media.end(),
            [](const MediaRow& a, const MediaRow& b) { return a.last_sequence < b.last_sequence; });
  return tables;
}

}  // namespace winhost::files
