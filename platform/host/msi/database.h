// Installer databases over libmsi: the one internal API that both the Msi*
// database functions and the installer engine use to read and write tables.
// Every call is safe from any thread; libmsi itself is entered one call at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msi/handle_table.h"
#include "msi/record.h"
#include "win/errors.h"
#include "win/msi.h"

namespace winhost::msi {

enum class OpenMode {
  ReadOnly,  ///< nothing is ever written
  Transact,  ///< changes reach the file only through Commit, atomically
  Direct,    ///< as Transact on the host: libmsi keeps changes in memory
  Create,    ///< a new, empty database, written by Commit
};

/// One column of a table or a query, from libmsi's type text ("s72", "L0",
/// "i2", "I4", "v0").
struct Column {
  std::string name;
  std::string type;      ///< libmsi's type text as it stands
  bool nullable = false; ///< upper-case type letter
  bool is_integer = false;
  bool is_stream = false;
  unsigned width = 0;    ///< characters for strings (0 = unlimited), bytes for integers
  bool is_key = false;   ///< part of the table's primary key (table schemas only)
};

struct QueryResult {
  win::UINT error = win::ERROR_SUCCESS;  ///< Win32 code; rows are empty on failure
  std::vector<Column> columns;
  std::vector<Record> rows;               ///< fields 1..n in column order; streams as StreamData
};

/// Summary information values: text, integer or file time (100 ns since 1601).
struct SummaryValue {
  win::UINT type = win::VT_EMPTY;  ///< VT_EMPTY, VT_I2, VT_I4, VT_LPSTR, VT_FILETIME
  std::int32_t integer = 0;
  std::uint64_t filetime = 0;
  std::u16string text;
};

class Database : public MsiObject {
 public:
  ~Database() override;

  /// Opens (or, with Create, creates) the database at a host path.  Returns
  /// nullptr with *error set (ERROR_OPEN_FAILED-like codes: 1619 for a file
  /// that cannot be opened, ERROR_INVALID_PARAMETER for a bad path).
  static std::shared_ptr<Database> Open(const std::string& host_path, OpenMode mode, win::UINT* error);

  const std::string& Path() const { return path_; }
  bool IsReadOnly() const { return mode_ == OpenMode::ReadOnly; }

  /// Runs a statement.  SELECT returns its rows; INSERT, UPDATE, DELETE,
  /// CREATE, DROP and ALTER return none.  `parameters` fill the `?` markers.
  QueryResult Run(std::string_view sql, const Record* parameters = nullptr);
  /// Parses a statement without running it: ERROR_BAD_QUERY_SYNTAX (or
  /// ERROR_INVALID_TABLE ...) when libmsi refuses it.
  win::UINT Prepare(std::string_view sql);

  /// The columns of a table in order, with their key flags; empty when the
  /// table does not exist.
  std::vector<Column> TableColumns(std::string_view table);
  bool HasTable(std::string_view table);

  /// The bytes of a named stream of the storage (the `_Streams` table), such
  /// as an embedded cabinet; nullopt when there is no such stream.
  std::optional<std::vector<std::uint8_t>> ReadStream(std::string_view name);

  /// Summary information property `id` (2 title ... 9 package code, 14 page
  /// count ...).  VT_EMPTY when absent or unreadable.
  SummaryValue Summary(unsigned id);
  /// Sets a summary property; written by the next Commit.
  win::UINT SetSummary(unsigned id, const SummaryValue& value);

  /// Writes every change to the file: a new file beside it, flushed, then
  /// renamed over the old one.  ERROR_ACCESS_DENIED on a read-only database.
  win::UINT Commit();

 private:
  struct Native;
  Database(std::string path, OpenMode mode, std::unique_ptr<Native> native);
  /// libmsi's open alone, once the trial is passed.
  static std::shared_ptr<Database> OpenNative(const std::string& host_path, OpenMode mode, win::UINT* error);
  win::UINT SavePendingSummary();

  std::string path_;
  OpenMode mode_;
  std::unique_ptr<Native> native_;
};

/// Parses a libmsi column type text ("s72", "L0", "I2", "v0").
Column ParseColumnType(std::string name, std::string_view type);

}  // namespace winhost::msi
