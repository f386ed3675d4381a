// CMsiPackage::SetProperty: one row of the package's Property table,
// written into the file and committed.  Holds no OS code.
#include "common/text.h"
#include "package/msi_package.h"
#include "package/operation_handles.h"
#include "win/msi.h"

namespace {

using package_detail::OperationHandles;

// Update in place: the fetched row gets the value, validated, replaced.
bool ReplaceFetched(OperationHandles& handles, const std::u16string& value) {
  return win::MsiRecordSetStringW(handles.record, 2, value.c_str()) == win::ERROR_SUCCESS &&
         win::MsiViewModify(handles.view, win::MSIMODIFY_VALIDATE, handles.record) == win::ERROR_SUCCESS &&
         win::MsiViewModify(handles.view, win::MSIMODIFY_REPLACE, handles.record) == win::ERROR_SUCCESS;
}

bool InsertNew(OperationHandles& handles, const std::u16string& name, const std::u16string& value) {
  handles.ReleaseView();
  if (win::MsiDatabaseOpenViewW(handles.database, u"SELECT * FROM `Property`", &handles.view) != win::ERROR_SUCCESS ||
      win::MsiViewExecute(handles.view, 0) != win::ERROR_SUCCESS)
    return false;
  handles.record = win::MsiCreateRecord(2);
  return handles.record != 0 && win::MsiRecordSetStringW(handles.record, 1, name.c_str()) == win::ERROR_SUCCESS &&
         win::MsiRecordSetStringW(handles.record, 2, value.c_str()) == win::ERROR_SUCCESS &&
         win::MsiViewModify(handles.view, win::MSIMODIFY_VALIDATE_NEW, handles.record) == win::ERROR_SUCCESS &&
         win::MsiViewModify(handles.view, win::MSIMODIFY_INSERT, handles.record) == win::ERROR_SUCCESS;
}

}  // namespace

bool CMsiPackage::SetProperty(const std::u16string& name, const std::u16string& value) {
  if (PackagePath.empty()) return false;
  OperationHandles handles;
  if (win::MsiOpenDatabaseW(PackagePath.c_str(), win::MSIDBOPEN_TRANSACT, &handles.database) != win::ERROR_SUCCESS)
    return false;
  // The name goes into the query as it stands: callers pass fixed names.
  const std::u16string query = common::Format(u"SELECT * FROM `Property` WHERE `Property`='%s'", {name});
  const bool found = win::MsiDatabaseOpenViewW(handles.database, query.c_str(), &handles.view) == win::ERROR_SUCCESS &&
                     win::MsiViewExecute(handles.view, 0) == win::ERROR_SUCCESS &&
                     win::MsiViewFetch(handles.view, &handles.record) == win::ERROR_SUCCESS;
  const bool stored = found ? ReplaceFetched(handles, value) : InsertNew(handles, name, value);
  // An uncommitted database is closed without saving.
  return stored && win::MsiDatabaseCommit(handles.database) == win::ERROR_SUCCESS;
}
