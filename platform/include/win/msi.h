// The installer service: databases, views, records, summary information,
// installation, products, source lists, logging, and the session operations
// that custom actions call.  Functions return a Win32 code, 0 for success,
// unless noted.
#pragma once

#include "win/types.h"

namespace win {

/// Opaque installer handle; 0 is none.  Handles belong to the thread that
/// opened them (MsiCloseAllHandles closes those of the calling thread).
using MSIHANDLE = std::uint32_t;

// ---- Databases, views and records ---------------------------------------

inline LPCWSTR const MSIDBOPEN_READONLY = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(0));
inline LPCWSTR const MSIDBOPEN_TRANSACT = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(1));
inline LPCWSTR const MSIDBOPEN_DIRECT = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(2));
inline LPCWSTR const MSIDBOPEN_CREATE = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(3));
UINT MsiOpenDatabaseW(LPCWSTR path, LPCWSTR persist, MSIHANDLE* database);
UINT MsiDatabaseCommit(MSIHANDLE database);
UINT MsiDatabaseOpenViewW(MSIHANDLE database, LPCWSTR query, MSIHANDLE* view);
UINT MsiViewExecute(MSIHANDLE view, MSIHANDLE parameters);
/// ERROR_NO_MORE_ITEMS when no row is left.
UINT MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
UINT MsiViewClose(MSIHANDLE view);

enum MSIMODIFY : INT {
  MSIMODIFY_SEEK = -1,
  MSIMODIFY_REFRESH = 0,
  MSIMODIFY_INSERT = 1,
  MSIMODIFY_UPDATE = 2,
  MSIMODIFY_ASSIGN = 3,
  MSIMODIFY_REPLACE = 4,
  MSIMODIFY_MERGE = 5,
  MSIMODIFY_DELETE = 6,
  MSIMODIFY_INSERT_TEMPORARY = 7,
  MSIMODIFY_VALIDATE = 8,
  MSIMODIFY_VALIDATE_NEW = 9,
  MSIMODIFY_VALIDATE_FIELD = 10,
  MSIMODIFY_VALIDATE_DELETE = 11,
};
UINT MsiViewModify(MSIHANDLE view, MSIMODIFY mode, MSIHANDLE record);

/// A new record of `fields` fields (plus field 0); 0 on failure.
MSIHANDLE MsiCreateRecord(UINT fields);
UINT MsiRecordGetFieldCount(MSIHANDLE record);
BOOL MsiRecordIsNull(MSIHANDLE record, UINT field);
/// Buffer-size protocol: *size in characters without the terminator on
/// return; ERROR_MORE_DATA (with *size the length needed) when too small.
UINT MsiRecordGetStringW(MSIHANDLE record, UINT field, LPWSTR buffer, DWORD* size);
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value);
constexpr INT MSI_NULL_INTEGER = static_cast<INT>(0x80000000);
INT MsiRecordGetInteger(MSIHANDLE record, UINT field);
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, INT value);
UINT MsiRecordSetStreamW(MSIHANDLE record, UINT field, LPCWSTR file_path);
UINT MsiRecordReadStream(MSIHANDLE record, UINT field, char* buffer, DWORD* size);
/// Formats a record's field 0 template with its fields (no session).
UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, LPWSTR buffer, DWORD* size);

UINT MsiGetSummaryInformationW(MSIHANDLE database, LPCWSTR path, UINT update_count, MSIHANDLE* summary);
constexpr UINT VT_EMPTY = 0;
constexpr UINT VT_I2 = 2;
constexpr UINT VT_I4 = 3;
constexpr UINT VT_LPSTR = 30;
constexpr UINT VT_FILETIME = 64;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
UINT MsiSummaryInfoGetPropertyW(MSIHANDLE summary, UINT property, UINT* type, INT* integer, FILETIME* time,
                                LPWSTR buffer, DWORD* size);
/// Needs a summary opened with an update count above 0.  The value is
/// written by MsiSummaryInfoPersist together with MsiDatabaseCommit (or by
/// MsiSummaryInfoPersist alone when the summary was opened from a path).
UINT MsiSummaryInfoSetPropertyW(MSIHANDLE summary, UINT property, UINT type, INT integer, const FILETIME* time,
                                LPCWSTR text);
UINT MsiSummaryInfoPersist(MSIHANDLE summary);

UINT MsiCloseHandle(MSIHANDLE handle);
/// Closes every handle of the calling thread; returns how many were open.
UINT MsiCloseAllHandles();

// ---- Products -------------------------------------------------------------

enum INSTALLSTATE : INT {
  INSTALLSTATE_BADCONFIG = -6,
  INSTALLSTATE_INCOMPLETE = -5,
  INSTALLSTATE_SOURCEABSENT = -4,
  INSTALLSTATE_MOREDATA = -3,
  INSTALLSTATE_INVALIDARG = -2,
  INSTALLSTATE_UNKNOWN = -1,
  INSTALLSTATE_BROKEN = 0,
  INSTALLSTATE_ADVERTISED = 1,
  INSTALLSTATE_REMOVED = 1,
  INSTALLSTATE_ABSENT = 2,
  INSTALLSTATE_LOCAL = 3,
  INSTALLSTATE_SOURCE = 4,
  INSTALLSTATE_DEFAULT = 5,
};
INSTALLSTATE MsiQueryProductStateW(LPCWSTR product_code);
/// Buffer-size protocol as MsiRecordGetStringW; the buffer is untouched on
/// failure (ERROR_UNKNOWN_PRODUCT, ERROR_UNKNOWN_PROPERTY).
UINT MsiGetProductInfoW(LPCWSTR product_code, LPCWSTR property, LPWSTR buffer, DWORD* size);

constexpr INT INSTALLLEVEL_DEFAULT = 0;
UINT MsiConfigureProductW(LPCWSTR product_code, INT install_level, INSTALLSTATE state);
UINT MsiInstallProductW(LPCWSTR package_path, LPCWSTR command_line);

UINT MsiSourceListAddSourceW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved, LPCWSTR source);
UINT MsiSourceListForceResolutionW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved);

// ---- Logging and user interface -----------------------------------------

constexpr DWORD INSTALLLOGMODE_FATALEXIT = 0x1;
constexpr DWORD INSTALLLOGMODE_ERROR = 0x2;
constexpr DWORD INSTALLLOGMODE_WARNING = 0x4;
constexpr DWORD INSTALLLOGMODE_USER = 0x8;
constexpr DWORD INSTALLLOGMODE_INFO = 0x10;
constexpr DWORD INSTALLLOGMODE_RESOLVESOURCE = 0x40;
constexpr DWORD INSTALLLOGMODE_OUTOFDISKSPACE = 0x80;
constexpr DWORD INSTALLLOGMODE_ACTIONSTART = 0x100;
constexpr DWORD INSTALLLOGMODE_ACTIONDATA = 0x200;
constexpr DWORD INSTALLLOGMODE_PROPERTYDUMP = 0x400;
constexpr DWORD INSTALLLOGMODE_COMMONDATA = 0x800;
constexpr DWORD INSTALLLOGMODE_VERBOSE = 0x1000;
constexpr DWORD INSTALLLOGATTRIBUTES_APPEND = 0x1;
constexpr DWORD INSTALLLOGATTRIBUTES_FLUSHEACHLINE = 0x2;
/// A null file turns logging off.
UINT MsiEnableLogW(DWORD mode, LPCWSTR file, DWORD attributes);

enum INSTALLUILEVEL : INT {
  INSTALLUILEVEL_NOCHANGE = 0,
  INSTALLUILEVEL_DEFAULT = 1,
  INSTALLUILEVEL_NONE = 2,
  INSTALLUILEVEL_BASIC = 3,
  INSTALLUILEVEL_REDUCED = 4,
  INSTALLUILEVEL_FULL = 5,
};
/// Sets the UI level for later installations; returns the previous level.
/// A non-null `window` receives the previous owner window and sets the new.
INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND* window);

// ---- Sessions (custom actions) ------------------------------------------

UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* size);
/// An empty or null value removes the property.
UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value);

enum MSIRUNMODE : INT {
  MSIRUNMODE_ADMIN = 0,
  MSIRUNMODE_ADVERTISE = 1,
  MSIRUNMODE_MAINTENANCE = 2,
  MSIRUNMODE_ROLLBACKENABLED = 3,
  MSIRUNMODE_LOGENABLED = 4,
  MSIRUNMODE_OPERATIONS = 5,
  MSIRUNMODE_REBOOTATEND = 6,
  MSIRUNMODE_REBOOTNOW = 7,
  MSIRUNMODE_CABINET = 8,
  MSIRUNMODE_SOURCESHORTNAMES = 9,
  MSIRUNMODE_TARGETSHORTNAMES = 10,
  MSIRUNMODE_WINDOWS9X = 12,
  MSIRUNMODE_ZAWENABLED = 13,
  MSIRUNMODE_SCHEDULED = 16,
  MSIRUNMODE_ROLLBACK = 17,
  MSIRUNMODE_COMMIT = 18,
};
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode);

enum INSTALLMESSAGE : INT {
  INSTALLMESSAGE_FATALEXIT = 0x00000000,
  INSTALLMESSAGE_ERROR = 0x01000000,
  INSTALLMESSAGE_WARNING = 0x02000000,
  INSTALLMESSAGE_USER = 0x03000000,
  INSTALLMESSAGE_INFO = 0x04000000,
  INSTALLMESSAGE_FILESINUSE = 0x05000000,
  INSTALLMESSAGE_RESOLVESOURCE = 0x06000000,
  INSTALLMESSAGE_OUTOFDISKSPACE = 0x07000000,
  INSTALLMESSAGE_ACTIONSTART = 0x08000000,
  INSTALLMESSAGE_ACTIONDATA = 0x09000000,
  INSTALLMESSAGE_PROGRESS = 0x0A000000,
  INSTALLMESSAGE_COMMONDATA = 0x0B000000,
  INSTALLMESSAGE_INITIALIZE = 0x0C000000,
  INSTALLMESSAGE_TERMINATE = 0x0D000000,
  INSTALLMESSAGE_SHOWDIALOG = 0x0E000000,
};
/// Returns the button pressed (IDOK ...), 0 when nothing handled it, -1 on a
/// bad handle or record.
INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record);

/// Runs the actions of a sequence table in the session.
UINT MsiSequenceW(MSIHANDLE install, LPCWSTR table, INT mode);
UINT MsiDoActionW(MSIHANDLE install, LPCWSTR action);
UINT MsiGetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE* installed, INSTALLSTATE* action);
UINT MsiSetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE state);
UINT MsiGetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE* installed,
                           INSTALLSTATE* action);
UINT MsiSetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE state);
/// The session's database (a new handle the caller closes).
MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install);

}  // namespace win
