// The installer's summary-information functions.
#include "common/text.h"
#include "kernel/path_text.h"
#include "msi/buffer_protocol.h"
#include "msi/database.h"
#include "win/errors.h"

namespace {

using winhost::msi::Database;

// A summary-information handle: the database it reads, and whether it may
// change it.
class SummaryInformation : public winhost::msi::MsiObject {
 public:
  SummaryInformation(std::shared_ptr<Database> database, bool writable, bool own_database)
      : database(std::move(database)), writable(writable), own_database(own_database) {}
  std::shared_ptr<Database> database;
  // Fixed at open: true only when an update count was given and the database is not read-only.
  // Both set and persist refuse a handle without it.
  bool writable;
  // True exactly when no database handle was passed to MsiGetSummaryInformationW.
  bool own_database;  ///< opened from a path: Persist commits it
};

}  // namespace

namespace win {

// With a database handle, the summary shares that database. Otherwise the file at path is opened,
// in Transact mode for a nonzero update_count and ReadOnly for zero. *summary is zeroed first so
// every failure leaves it 0. Open failures other than ERROR_INVALID_PARAMETER are reported as
// ERROR_INSTALL_PACKAGE_INVALID.
UINT MsiGetSummaryInformationW(MSIHANDLE database, LPCWSTR path, UINT update_count, MSIHANDLE* summary) {
  if (!summary) return ERROR_INVALID_PARAMETER;
  *summary = 0;
  std::shared_ptr<Database> source;
  if (database) {
    source = winhost::msi::FindHandleOf<Database>(database);
    if (!source) return ERROR_INVALID_HANDLE;
  } else {
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    const auto mode = update_count ? winhost::msi::OpenMode::Transact : winhost::msi::OpenMode::ReadOnly;
    UINT error = ERROR_SUCCESS;
    source = Database::Open(winhost::HostPath(path), mode, &error);
    if (!source) return error == ERROR_INVALID_PARAMETER ? error : ERROR_INSTALL_PACKAGE_INVALID;
  }
  // update_count is used only as yes or no; its size sets no limit on the number of changes.
  const bool writable = update_count > 0 && !source->IsReadOnly();
  *summary = winhost::msi::AddHandle(std::make_shared<SummaryInformation>(std::move(source), writable, database == 0));
  return *summary ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// Reads through Database::Summary, so staged unsaved values are returned. Only the out-parameter
// matching the value's type is written; the others are left untouched. An unknown or empty
// property sets *size to 0 and still succeeds.
UINT MsiSummaryInfoGetPropertyW(MSIHANDLE summary, UINT property, UINT* type, INT* integer, FILETIME* time,
                                LPWSTR buffer, DWORD* size) {
  const auto found = winhost::msi::FindHandleOf<SummaryInformation>(summary);
  if (!found) return ERROR_INVALID_HANDLE;
  const winhost::msi::SummaryValue value = found->database->Summary(property);
  if (type) *type = value.type;
  switch (value.type) {
    case VT_I2:
    case VT_I4:
      if (integer) *integer = value.integer;
      return ERROR_SUCCESS;
    case VT_FILETIME:
      // Splits the 64-bit value into low and high halves. For example, 0x0000000100000002 gives
      // dwLowDateTime 2 and dwHighDateTime 1.
      if (time) *time = FILETIME{static_cast<DWORD>(value.filetime), static_cast<DWORD>(value.filetime >> 32)};
      return ERROR_SUCCESS;
    case VT_LPSTR: return winhost::msi::CopyOut(value.text, buffer, size);
    default:
      if (size) *size = 0;
      return ERROR_SUCCESS;
  }
}

// Builds a SummaryValue from the one argument the type selects and stages it; the other arguments
// are ignored. The type is checked here, before SetSummary checks the property id.
UINT MsiSummaryInfoSetPropertyW(MSIHANDLE summary, UINT property, UINT type, INT integer, const FILETIME* time,
                                LPCWSTR text) {
  const auto found = winhost::msi::FindHandleOf<SummaryInformation>(summary);
  if (!found) return ERROR_INVALID_HANDLE;
  if (!found->writable) return ERROR_FUNCTION_FAILED;
  winhost::msi::SummaryValue value;
  value.type = type;
  switch (type) {
    case VT_I2:
    case VT_I4: value.integer = integer; break;
    case VT_FILETIME:
      if (!time) return ERROR_INVALID_PARAMETER;
      // The inverse of the split in MsiSummaryInfoGetPropertyW.
      value.filetime = (static_cast<std::uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
      break;
    case VT_LPSTR:
      if (!text) return ERROR_INVALID_PARAMETER;
      value.text = common::View(text);
      break;
    default: return ERROR_DATATYPE_MISMATCH;
  }
  return found->database->SetSummary(property, value);
}

UINT MsiSummaryInfoPersist(MSIHANDLE summary) {
  const auto found = winhost::msi::FindHandleOf<SummaryInformation>(summary);
  if (!found) return ERROR_INVALID_HANDLE;
  // A handle opened without an update count fails here even when nothing was staged.
  if (!found->writable) return ERROR_FUNCTION_FAILED;
  // Staged values reach the file with the database's commit; a summary
  // opened from a path has no database handle, so it commits here.
  return found->own_database ? found->database->Commit() : ERROR_SUCCESS;
}

}  // namespace win
