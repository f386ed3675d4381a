// The installer's database and view functions over the Database layer.
#include "common/text.h"
#include "kernel/path_text.h"
#include "msi/database.h"
#include "msi/view.h"
#include "win/errors.h"

namespace {

using winhost::msi::Database;
using winhost::msi::OpenMode;
using winhost::msi::Record;
using winhost::msi::View;

// The highest of the predefined open modes; the persist argument carries these small values in
// place of a pointer.
constexpr std::uintptr_t kLastOpenMode = 3;  // MSIDBOPEN_CREATE

// The persist argument is either a small integer cast to a pointer (0 to 3, taken as an index into
// kModes) or a real string. For example, (LPCWSTR)1 gives Transact. Any value above 3 is a string
// and is refused, so the caller gets ERROR_INVALID_PARAMETER.
bool ModeOf(win::LPCWSTR persist, OpenMode* mode) {
  // The order must follow the numbering of the predefined modes, since the persist value indexes
  // this array directly.
  static constexpr OpenMode kModes[] = {OpenMode::ReadOnly, OpenMode::Transact, OpenMode::Direct, OpenMode::Create};
  const auto value = reinterpret_cast<std::uintptr_t>(persist);
  if (value > kLastOpenMode) return false;  // an output file name: not offered here
  *mode = kModes[value];
  return true;
}

}  // namespace

namespace win {

UINT MsiOpenDatabaseW(LPCWSTR path, LPCWSTR persist, MSIHANDLE* database) {
  if (!database) return ERROR_INVALID_PARAMETER;
  *database = 0;
  OpenMode mode{};
  if (!path || !*path || !ModeOf(persist, &mode)) return ERROR_INVALID_PARAMETER;
  UINT error = ERROR_SUCCESS;
  // The Windows path is turned into a host path before libmsi sees it. Open's own error code is
  // passed back unchanged.
  auto opened = Database::Open(winhost::HostPath(path), mode, &error);
  if (!opened) return error;
  *database = winhost::msi::AddHandle(std::move(opened));
  // AddHandle gives 0 only when it cannot store the object, and that case is reported as
  // ERROR_NOT_ENOUGH_MEMORY.
  return *database ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

UINT MsiDatabaseCommit(MSIHANDLE database) {
  // FindHandleOf uses a dynamic cast, so a live handle to a view or record also counts as an
  // invalid handle here.
  const auto found = winhost::msi::FindHandleOf<Database>(database);
  if (!found) return ERROR_INVALID_HANDLE;
  // Committing a read-only database has nothing to write and succeeds.
  return found->IsReadOnly() ? ERROR_SUCCESS : found->Commit();
}

UINT MsiDatabaseOpenViewW(MSIHANDLE database, LPCWSTR query, MSIHANDLE* view) {
  if (!view) return ERROR_INVALID_PARAMETER;
  *view = 0;
  const auto found = winhost::msi::FindHandleOf<Database>(database);
  if (!found) return ERROR_INVALID_HANDLE;
  // A null query is treated as bad syntax, not as a bad parameter.
  if (!query) return ERROR_BAD_QUERY_SYNTAX;
  std::string sql = common::ToUtf8(common::View(query));
  // The statement is parsed now, so syntax and table errors come back from opening the view rather
  // than from executing it.
  if (const UINT refused = found->Prepare(sql); refused != ERROR_SUCCESS) return refused;
  *view = winhost::msi::AddHandle(std::make_shared<View>(found, std::move(sql)));
  return *view ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters) {
  const auto found = winhost::msi::FindHandleOf<View>(view);
  if (!found) return ERROR_INVALID_HANDLE;
  std::shared_ptr<Record> values;
  // A parameters handle of 0 means the statement takes no parameters. Any other value must name a
  // record.
  if (parameters) {
    values = winhost::msi::FindHandleOf<Record>(parameters);
    if (!values) return ERROR_INVALID_HANDLE;
  }
  // The shared_ptr in values keeps the parameter record alive for the whole of Execute, even if
  // another thread closes its handle.
  return found->Execute(values.get());
}

UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
  if (!record) return ERROR_INVALID_PARAMETER;
  *record = 0;
  const auto found = winhost::msi::FindHandleOf<View>(view);
  if (!found) return ERROR_INVALID_HANDLE;
  std::shared_ptr<Record> row;
  // Fetch's codes, including the one for running out of rows, go straight back to the caller with
  // *record left at 0.
  if (const UINT fetched = found->Fetch(&row); fetched != ERROR_SUCCESS) return fetched;
  *record = winhost::msi::AddHandle(std::move(row));
  return *record ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

UINT MsiViewClose(MSIHANDLE view) {
  const auto found = winhost::msi::FindHandleOf<View>(view);
  if (!found) return ERROR_INVALID_HANDLE;
  found->Close();
  return ERROR_SUCCESS;
}

UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record) {
  const auto found = winhost::msi::FindHandleOf<View>(view);
  const auto row = winhost::msi::FindHandleOf<Record>(record);
  // Both handles are looked up before the mode is considered, so a bad handle takes priority over
  // a bad mode.
  if (!found || !row) return ERROR_INVALID_HANDLE;
  return winhost::msi::ModifyView(*found, mode, *row);
}

}  // namespace win
