// Installer databases over libmsi: opening, statements, table schemas,
// streams and the atomic commit.
#include "msi/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>

#include "common/text.h"
#include "msi/codepage.h"
#include "msi/database_native.h"
#include "msi/trial_open.h"
#include "win/errors.h"

namespace winhost::msi {
namespace {

constexpr win::UINT kOpenFailed = 110;  // ERROR_OPEN_FAILED
constexpr int kOpenAttempts = 2;

// Builds the staging file for a commit, hidden beside the database and unique per process and
// call: "/d/x.msi" becomes "/d/.x.msi.commit-<pid>-1". Keeping it in the same folder keeps the
// final rename within one filesystem.
std::string CommitPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".commit-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Transact and Direct both map to libmsi's transacted flag. The trailing return covers values
// outside the enum.
guint LibmsiFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::ReadOnly: return LIBMSI_DB_FLAGS_READONLY;
    case OpenMode::Create: return LIBMSI_DB_FLAGS_CREATE;
    case OpenMode::Transact:
    case OpenMode::Direct: return LIBMSI_DB_FLAGS_TRANSACT;
  }
  return LIBMSI_DB_FLAGS_READONLY;
}

// Skips leading whitespace, then compares the next six characters case-insensitively, so "  Select
// *" counts. The size check cannot wrap because i never exceeds the size.
bool StartsWithSelect(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  static constexpr std::string_view kSelect = "select";
  if (sql.size() - i < kSelect.size()) return false;
  for (std::size_t k = 0; k < kSelect.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(sql[i + k])) != kSelect[k]) return false;
  return true;
}

// TableColumns splices the name between backticks, so any name holding a quote character is
// refused.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.find_first_of("`'\"") == std::string_view::npos;
}

// Reads in 16 KiB chunks until a read returns 0 or less; a null stream gives empty data.
StreamData ReadAll(GInputStream* input) {
  StreamData data;
  if (!input) return data;
  std::uint8_t chunk[16384];
  for (;;) {
    const gssize got = g_input_stream_read(input, chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) break;
    data.bytes.insert(data.bytes.end(), chunk, chunk + got);
  }
  return data;
}

// Fills only the fields present in both the column list and the native record; null fields and
// missing streams stay unset. The column decides the type: stream columns become StreamData,
// integer columns integers, and the rest UTF-16 text.
Record ToRecord(LibmsiRecord* native, const std::vector<Column>& columns) {
  Record row(static_cast<unsigned>(columns.size()));
  const unsigned count = libmsi_record_get_field_count(native);
  for (unsigned i = 1; i <= columns.size() && i <= count; ++i) {
    const Column& column = columns[i - 1];
    if (column.is_stream) {
      GPtr<GInputStream> input(libmsi_record_get_stream(native, i));
      if (input) row.At(i) = ReadAll(input.get());
      continue;
    }
    if (libmsi_record_is_null(native, i)) continue;
    if (column.is_integer)
      row.SetInteger(i, libmsi_record_get_int(native, i));
    else
      row.SetText(i, common::FromUtf8(LibmsiString(native, i)));
  }
  return row;
}

std::vector<Column> ColumnsOf(LibmsiQuery* query) {
  std::vector<Column> columns;
  // Names and types come back as two records whose fields pair up by index; if either record is
  // missing there are no columns.
  GPtr<LibmsiRecord> names(libmsi_query_get_column_info(query, LIBMSI_COL_INFO_NAMES, nullptr));
  GPtr<LibmsiRecord> types(libmsi_query_get_column_info(query, LIBMSI_COL_INFO_TYPES, nullptr));
  if (!names || !types) return columns;
  const unsigned count = libmsi_record_get_field_count(names.get());
  for (unsigned i = 1; i <= count; ++i)
    columns.push_back(ParseColumnType(LibmsiString(names.get(), i), LibmsiString(types.get(), i)));
  return columns;
}

// Gives the staged file the original's permission bits and forces its data to disk before it
// replaces the original.
bool SyncFile(const std::string& path, mode_t mode) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
  close(fd);
  return ok;
}

// Syncs the containing folder so the rename itself reaches disk: "a.msi" syncs "." and "/a.msi"
// syncs "/". A folder that cannot be opened is skipped.
void SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// The first letter gives the kind and nullability (upper case is nullable), and the digits after
// it give the width. "S72" is nullable text of width 72, "i2" a non-null integer of width 2, and
// "V0" a nullable stream of width 0. An empty type leaves every flag at its default.
Column ParseColumnType(std::string name, std::string_view type) {
  Column column;
  column.name = std::move(name);
  column.type = std::string(type);
  if (type.empty()) return column;
  const char letter = type[0];
  column.nullable = std::isupper(static_cast<unsigned char>(letter)) != 0;
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  column.is_integer = kind == 'i' || kind == 'j';
  column.is_stream = kind == 'v' || kind == 'o';
  unsigned width = 0;
  for (std::size_t i = 1; i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])); ++i)
    width = width * 10 + static_cast<unsigned>(type[i] - '0');
  column.width = width;
  return column;
}

Database::Database(std::string path, OpenMode mode, std::unique_ptr<Native> native)
    : path_(std::move(path)), mode_(mode), native_(std::move(native)) {}

Database::~Database() {
  // The native database is released under the libmsi lock, like every other libmsi call here.
  std::lock_guard guard(LibmsiLock());
  native_.reset();
}

std::shared_ptr<Database> Database::Open(const std::string& host_path, OpenMode mode, win::UINT* error) {
  win::UINT ignored = 0;
  // error may be null. It starts at kOpenFailed, so every early return below reports that unless
  // something sets it otherwise.
  if (!error) error = &ignored;
  *error = kOpenFailed;
  if (host_path.empty()) {
    *error = win::ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (mode == OpenMode::Create) return OpenNative(host_path, mode, error);
  // The verdict holds for the file as it was tried; one that changed before
  // libmsi had it open is tried again.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    FileIdentity tried;
    if (!SurvivesTrialOpen(host_path, mode, &tried)) return nullptr;
    auto database = OpenNative(host_path, mode, error);
    // A failed native open returns with the error that OpenNative set. If the file's identity
    // changed since the trial, the opened database is dropped and the loop tries again.
    if (!database || IdentityOf(host_path) == tried) return database;
  }
  *error = kOpenFailed;
  return nullptr;
}

std::shared_ptr<Database> Database::OpenNative(const std::string& host_path, OpenMode mode, win::UINT* error) {
  auto native = std::make_unique<Native>();
  // Writable modes get a staging path that libmsi persists to; Commit later renames that file over
  // the original.
  if (mode != OpenMode::ReadOnly) native->commit_path = CommitPathFor(host_path);
  std::lock_guard guard(LibmsiLock());
  ErrorHolder failure;
  const char* persist = mode == OpenMode::ReadOnly ? nullptr : native->commit_path.c_str();
  native->database.reset(libmsi_database_new(host_path.c_str(), LibmsiFlags(mode), persist, failure.out()));
  if (!native->database) {
    *error = kOpenFailed;
    return nullptr;
  }
  *error = win::ERROR_SUCCESS;
  return std::shared_ptr<Database>(new Database(host_path, mode, std::move(native)));
}

QueryResult Database::Run(std::string_view sql, const Record* parameters) {
  QueryResult result;
  std::lock_guard guard(LibmsiLock());
  ErrorHolder failure;
  // The statement is compiled before the read-only check, so a syntax error is reported in
  // preference to ERROR_ACCESS_DENIED.
  GPtr<LibmsiQuery> query(libmsi_query_new(native_->database.get(), std::string(sql).c_str(), failure.out()));
  if (!query) {
    result.error = Win32FromLibmsi(failure.error, win::ERROR_BAD_QUERY_SYNTAX);
    return result;
  }
  const bool select = StartsWithSelect(sql);
  if (!select && IsReadOnly()) {
    result.error = win::ERROR_ACCESS_DENIED;
    return result;
  }
  // Text outside code page 1252 in a non-select statement or its parameters switches the database
  // to UTF-8 before that statement runs. utf8_code_page makes this happen only once per database.
  const bool fits = FitsCodePage1252(common::FromUtf8(sql)) && (!parameters || FitsCodePage1252(*parameters));
  if (!select && !fits && !native_->utf8_code_page) {
    if (!UseUtf8CodePage(native_->database.get(), path_)) {
      result.error = win::ERROR_FUNCTION_FAILED;
      return result;
    }
    native_->utf8_code_page = true;
  }
  GPtr<LibmsiRecord> native_parameters;
  if (parameters) native_parameters = ToLibmsiRecord(*parameters);
  ErrorHolder execute_failure;
  if (!libmsi_query_execute(query.get(), native_parameters.get(), execute_failure.out())) {
    result.error = Win32FromLibmsi(execute_failure.error, win::ERROR_FUNCTION_FAILED);
    return result;
  }
  // Only selects produce columns and rows, and all rows are fetched into memory before the query
  // is closed.
  if (select) {
    result.columns = ColumnsOf(query.get());
    while (LibmsiRecord* fetched = libmsi_query_fetch(query.get(), nullptr)) {
      GPtr<LibmsiRecord> row(fetched);
      result.rows.push_back(ToRecord(row.get(), result.columns));
    }
  }
  libmsi_query_close(query.get(), nullptr);
  return result;
}

win::UINT Database::Prepare(std::string_view sql) {
  std::lock_guard guard(LibmsiLock());
  ErrorHolder failure;
  GPtr<LibmsiQuery> query(libmsi_query_new(native_->database.get(), std::string(sql).c_str(), failure.out()));
  return query ? win::ERROR_SUCCESS : Win32FromLibmsi(failure.error, win::ERROR_BAD_QUERY_SYNTAX);
}

std::vector<Column> Database::TableColumns(std::string_view table) {
  // An unsafe name, or a table libmsi cannot select from, gives no columns, which HasTable reads
  // as no table.
  if (!IsPlainName(table)) return {};
  std::lock_guard guard(LibmsiLock());
  const std::string name(table);
  GPtr<LibmsiQuery> query(libmsi_query_new(native_->database.get(), ("SELECT * FROM `" + name + "`").c_str(), nullptr));
  if (!query) return {};
  std::vector<Column> columns = ColumnsOf(query.get());
  // The key bit of each column's type in _Columns (libmsi's own primary-key
  // call returns an unset record for some damaged tables).
  constexpr int kKeyBit = 0x2000;
  GPtr<LibmsiQuery> keys(
      libmsi_query_new(native_->database.get(), "SELECT `Name`, `Type` FROM `_Columns` WHERE `Table` = ?", nullptr));
  GPtr<LibmsiRecord> parameter(libmsi_record_new(1));
  libmsi_record_set_string(parameter.get(), 1, name.c_str());
  if (keys && libmsi_query_execute(keys.get(), parameter.get(), nullptr)) {
    while (LibmsiRecord* fetched = libmsi_query_fetch(keys.get(), nullptr)) {
      GPtr<LibmsiRecord> row(fetched);
      const std::string column = LibmsiString(row.get(), 1);
      const bool is_key = (libmsi_record_get_int(row.get(), 2) & kKeyBit) != 0;
      // A column with no row in _Columns keeps its default key flag.
      for (Column& c : columns)
        if (c.name == column) c.is_key = is_key;
    }
    libmsi_query_close(keys.get(), nullptr);
  }
  return columns;
}

bool Database::HasTable(std::string_view table) { return !TableColumns(table).empty(); }

std::optional<std::vector<std::uint8_t>> Database::ReadStream(std::string_view name) {
  Record parameter(1);
  parameter.SetText(1, common::FromUtf8(name));
  QueryResult result = Run("SELECT `Data` FROM `_Streams` WHERE `Name` = ?", &parameter);
  // Returns nothing for a failed query or a missing stream, and an empty vector when the row
  // exists but its Data field holds no stream.
  if (result.error != win::ERROR_SUCCESS || result.rows.empty()) return std::nullopt;
  if (const auto* stream = std::get_if<StreamData>(&result.rows.front().At(1))) return stream->bytes;
  return std::vector<std::uint8_t>{};
}

win::UINT Database::Commit() {
  if (IsReadOnly()) return win::ERROR_ACCESS_DENIED;
  std::lock_guard guard(LibmsiLock());
  // Pending summary information is saved into the database before libmsi writes it out; a failure
  // there stops the commit.
  if (const win::UINT saved = SavePendingSummary(); saved != win::ERROR_SUCCESS) return saved;
  ErrorHolder failure;
  const std::string& staged = native_->commit_path;
  // libmsi writes the whole database to the staging path; if that fails, the partial file is
  // removed.
  if (!libmsi_database_commit(native_->database.get(), failure.out())) {
    unlink(staged.c_str());
    return Win32FromLibmsi(failure.error, win::ERROR_FUNCTION_FAILED);
  }
  struct stat original {};
  mode_t mode = 0644;
  // The replacement keeps the original's permission bits, or gets 0644 when the original cannot be
  // stat'ed.
  if (stat(path_.c_str(), &original) == 0) mode = original.st_mode & 07777;
  // rename swaps the staged file in as a whole, so the path names either the old database or the
  // new one. The staging file is removed if syncing or renaming fails.
  if (!SyncFile(staged, mode) || rename(staged.c_str(), path_.c_str()) != 0) {
    unlink(staged.c_str());
    return win::ERROR_WRITE_FAULT;
  }
  SyncFolderOf(path_);
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::msi
