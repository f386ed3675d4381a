// The installer service, forwarded to msi.dll.
#include "windows_api.h"

using namespace win32;

namespace win {

// ---- Databases, views and records ---------------------------------------

UINT MsiOpenDatabaseW(LPCWSTR path, LPCWSTR persist, MSIHANDLE* database) {
  // The handle written through database must be closed with MsiCloseHandle. Changes only reach the
  // file through MsiDatabaseCommit.
  return ::MsiOpenDatabaseW(Wide(path), Wide(persist), Handles(database));
}
UINT MsiDatabaseCommit(MSIHANDLE database) { return ::MsiDatabaseCommit(database); }
// A view is used in order: open it, then MsiViewExecute, then MsiViewFetch until no record
// remains, then MsiViewClose.
UINT MsiDatabaseOpenViewW(MSIHANDLE database, LPCWSTR query, MSIHANDLE* view) {
  return ::MsiDatabaseOpenViewW(database, Wide(query), Handles(view));
}
// A parameters handle of 0 means the query has no ? markers. Otherwise the record's fields fill
// the markers in order, starting at field 1.
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters) { return ::MsiViewExecute(view, parameters); }
// When rows run out the result is ERROR_NO_MORE_ITEMS rather than a record. Each record handle
// that is returned must be closed by the caller.
UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) { return ::MsiViewFetch(view, Handles(record)); }
UINT MsiViewClose(MSIHANDLE view) { return ::MsiViewClose(view); }
// The mode is passed by static_cast, so each portable MSIMODIFY value reaches msi.dll as its
// number.
UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record) {
  return ::MsiViewModify(view, static_cast<::MSIMODIFY>(mode), record);
}

// Fields are numbered 1 through fields. Field 0 holds the format template used by
// MsiFormatRecordW.
MSIHANDLE MsiCreateRecord(UINT fields) { return ::MsiCreateRecord(fields); }
UINT MsiRecordGetFieldCount(MSIHANDLE record) { return ::MsiRecordGetFieldCount(record); }
BOOL MsiRecordIsNull(MSIHANDLE record, UINT field) { return ::MsiRecordIsNull(record, field); }
// size is in and out, counted in characters without the terminator. If "abc" is read with size 2,
// the result is ERROR_MORE_DATA and size becomes 3, so retry with a buffer of at least 4.
UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, LPWSTR buffer, DWORD* size) {
  return ::MsiRecordGetStringW(record, field, Wide(buffer), Dwords(size));
}
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
  return ::MsiRecordSetStringW(record, field, Wide(value));
}
// A null or non-integer field returns MSI_NULL_INTEGER rather than an error.
INT MsiRecordGetInteger(MSIHANDLE record, UINT field) { return ::MsiRecordGetInteger(record, field); }
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, INT value) {
  return ::MsiRecordSetInteger(record, field, value);
}
UINT MsiRecordSetStreamW(MSIHANDLE record, UINT field, LPCWSTR file_path) {
  return ::MsiRecordSetStreamW(record, field, Wide(file_path));
}
// Repeated calls read the stream onward in chunks. A null buffer returns the remaining byte count
// in size.
UINT MsiRecordReadStream(MSIHANDLE record, UINT field, char* buffer, DWORD* size) {
  return ::MsiRecordReadStream(record, field, buffer, Dwords(size));
}
UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, LPWSTR buffer, DWORD* size) {
  return ::MsiFormatRecordW(install, record, Wide(buffer), Dwords(size));
}

// An update_count of 0 opens the summary read-only. Any other value allows that many property
// changes before MsiSummaryInfoPersist.
UINT MsiGetSummaryInformationW(MSIHANDLE database, LPCWSTR path, UINT update_count, MSIHANDLE* summary) {
  return ::MsiGetSummaryInformationW(database, Wide(path), update_count, Handles(summary));
}
// The type written back says which output holds the value: integer, time or buffer.
UINT MsiSummaryInfoGetPropertyW(MSIHANDLE summary, UINT property, UINT* type, INT* integer, FILETIME* time,
                                LPWSTR buffer, DWORD* size) {
  return ::MsiSummaryInfoGetPropertyW(summary, property, type, integer, reinterpret_cast<::FILETIME*>(time),
                                      Wide(buffer), Dwords(size));
}
UINT MsiSummaryInfoSetPropertyW(MSIHANDLE summary, UINT property, UINT type, INT integer, const FILETIME* time,
                                LPCWSTR text) {
  // const is removed only because the system parameter is non-const.
  return ::MsiSummaryInfoSetPropertyW(summary, property, type, integer,
                                      reinterpret_cast<::FILETIME*>(const_cast<FILETIME*>(time)), Wide(text));
}
UINT MsiSummaryInfoPersist(MSIHANDLE summary) { return ::MsiSummaryInfoPersist(summary); }

UINT MsiCloseHandle(MSIHANDLE handle) { return ::MsiCloseHandle(handle); }
// The result counts the handles that were still open, so a nonzero value shows handles left
// unclosed.
UINT MsiCloseAllHandles() { return ::MsiCloseAllHandles(); }

// ---- Products -------------------------------------------------------------

INSTALLSTATE MsiQueryProductStateW(LPCWSTR product_code) {
  // The system state is cast by value into the portable INSTALLSTATE.
  return static_cast<INSTALLSTATE>(::MsiQueryProductStateW(Wide(product_code)));
}
UINT MsiGetProductInfoW(LPCWSTR product_code, LPCWSTR property, LPWSTR buffer, DWORD* size) {
  return ::MsiGetProductInfoW(Wide(product_code), Wide(property), Wide(buffer), Dwords(size));
}
UINT MsiConfigureProductW(LPCWSTR product_code, INT install_level, INSTALLSTATE state) {
  return ::MsiConfigureProductW(Wide(product_code), install_level, static_cast<::INSTALLSTATE>(state));
}
UINT MsiInstallProductW(LPCWSTR package_path, LPCWSTR command_line) {
  return ::MsiInstallProductW(Wide(package_path), Wide(command_line));
}
UINT MsiSourceListAddSourceW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved, LPCWSTR source) {
  return ::MsiSourceListAddSourceW(Wide(product_code), Wide(user_name), reserved, Wide(source));
}
UINT MsiSourceListForceResolutionW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved) {
  return ::MsiSourceListForceResolutionW(Wide(product_code), Wide(user_name), reserved);
}

// ---- Logging and user interface -----------------------------------------

UINT MsiEnableLogW(DWORD mode, LPCWSTR file, DWORD attributes) { return ::MsiEnableLogW(mode, Wide(file), attributes); }
// The previous UI level is returned. window is read and also written back, so it must be a valid
// pointer when given.
INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND* window) {
  return static_cast<INSTALLUILEVEL>(
      ::MsiSetInternalUI(static_cast<::INSTALLUILEVEL>(level), reinterpret_cast<::HWND*>(window)));
}

// ---- Sessions (custom actions) ------------------------------------------

UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* size) {
  // size follows the same in-and-out character rule as MsiRecordGetStringW.
  return ::MsiGetPropertyW(install, Wide(name), Wide(buffer), Dwords(size));
}
UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  return ::MsiSetPropertyW(install, Wide(name), Wide(value));
}
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) { return ::MsiGetMode(install, static_cast<::MSIRUNMODE>(mode)); }
// The result is the reply to the message, such as IDOK. A result of -1 means an error, and 0 means
// no action was taken.
INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  return ::MsiProcessMessage(install, static_cast<::INSTALLMESSAGE>(kind), record);
}
UINT MsiSequenceW(MSIHANDLE install, LPCWSTR table, INT mode) { return ::MsiSequenceW(install, Wide(table), mode); }
UINT MsiDoActionW(MSIHANDLE install, LPCWSTR action) { return ::MsiDoActionW(install, Wide(action)); }
// Both outputs are written through casts to the system INSTALLSTATE pointer.
UINT MsiGetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE* installed, INSTALLSTATE* action) {
  return ::MsiGetFeatureStateW(install, Wide(feature), reinterpret_cast<::INSTALLSTATE*>(installed),
                               reinterpret_cast<::INSTALLSTATE*>(action));
}
UINT MsiSetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE state) {
  return ::MsiSetFeatureStateW(install, Wide(feature), static_cast<::INSTALLSTATE>(state));
}
UINT MsiGetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE* installed, INSTALLSTATE* action) {
  return ::MsiGetComponentStateW(install, Wide(component), reinterpret_cast<::INSTALLSTATE*>(installed),
                                 reinterpret_cast<::INSTALLSTATE*>(action));
}
UINT MsiSetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE state) {
  return ::MsiSetComponentStateW(install, Wide(component), static_cast<::INSTALLSTATE>(state));
}
// The returned database handle is a new handle and must be closed. A result of 0 means there is no
// active database.
MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install) { return ::MsiGetActiveDatabase(install); }

}  // namespace win
