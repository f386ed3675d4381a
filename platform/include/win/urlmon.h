// URL download service: fetching a location (http, https, ftp, file: URL or a
// plain path) to a file or to the internet cache, with progress reported to a
// bind-status callback on the calling thread; URL canonicalisation; cache
// queries.
#pragma once

#include "win/errors.h"
#include "win/ole.h"
#include "win/types.h"

namespace win {

// ---- Status codes reported to IBindStatusCallback::OnProgress ------------

constexpr ULONG BINDSTATUS_FINDINGRESOURCE = 1;        ///< text: the host name
constexpr ULONG BINDSTATUS_CONNECTING = 2;             ///< text: the address
constexpr ULONG BINDSTATUS_REDIRECTING = 3;            ///< text: the new URL
constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;      ///< text: the location
constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;        ///< text: the location
constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;        ///< text: the location
constexpr ULONG BINDSTATUS_USINGCACHEDCOPY = 10;
constexpr ULONG BINDSTATUS_SENDINGREQUEST = 11;
constexpr ULONG BINDSTATUS_MIMETYPEAVAILABLE = 13;
constexpr ULONG BINDSTATUS_CACHEFILENAMEAVAILABLE = 14;

// ---- Bind flags (GetBindInfo) --------------------------------------------

constexpr DWORD BINDF_ASYNCHRONOUS = 0x1;
constexpr DWORD BINDF_GETNEWESTVERSION = 0x10;
constexpr DWORD BINDF_NEEDFILE = 0x40;
constexpr DWORD BINDF_NOWRITECACHE = 0x80;
constexpr DWORD BINDF_SILENTOPERATION = 0x1000;
constexpr DWORD BINDF_FWD_BACK = 0x200000;

/// What the service tells the callback about a bind, and what the callback
/// may adjust.  The host service reads none of it back; it is there so a
/// callback can be written the platform's way.
struct BINDINFO {
  ULONG cbSize;
  LPWSTR szExtraInfo;
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  LPWSTR szCustomVerb;
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
};

/// Opaque parameters of callbacks that the host service never fills.
struct IBinding;
struct FORMATETC;
struct STGMEDIUM;

/// The progress callback of a download.  The service holds a reference
/// (AddRef on entry, Release when the call returns) and calls it on the
/// calling thread only.  Answering OnProgress with E_ABORT stops the
/// transfer; the download call then returns E_ABORT.
struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding(DWORD reserved, IBinding* binding) = 0;
  virtual HRESULT GetPriority(LONG* priority) = 0;
  virtual HRESULT OnLowResource(DWORD reserved) = 0;
  /// `progress` and `progress_max` are byte counts (progress_max 0 = unknown).
  virtual HRESULT OnProgress(ULONG progress, ULONG progress_max, ULONG status_code, LPCWSTR status_text) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, LPCWSTR error) = 0;
  virtual HRESULT GetBindInfo(DWORD* bind_flags, BINDINFO* bind_info) = 0;
  virtual HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT OnObjectAvailable(const IID& iid, IUnknown* object) = 0;

 protected:
  ~IBindStatusCallback() = default;
};

inline constexpr IID IID_IBindStatusCallback = {
    0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

// ---- Results of the download service -------------------------------------

constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002);
constexpr HRESULT INET_E_NO_SESSION = static_cast<HRESULT>(0x800C0003);
constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
constexpr HRESULT INET_E_OBJECT_NOT_FOUND = static_cast<HRESULT>(0x800C0006);
constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = static_cast<HRESULT>(0x800C0007);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);
constexpr HRESULT INET_E_AUTHENTICATION_REQUIRED = static_cast<HRESULT>(0x800C0009);
constexpr HRESULT INET_E_NO_VALID_MEDIA = static_cast<HRESULT>(0x800C000A);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000B);
constexpr HRESULT INET_E_INVALID_REQUEST = static_cast<HRESULT>(0x800C000C);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000D);
constexpr HRESULT INET_E_SECURITY_PROBLEM = static_cast<HRESULT>(0x800C000E);
constexpr HRESULT INET_E_QUERYOPTION_UNKNOWN = static_cast<HRESULT>(0x800C0013);
constexpr HRESULT INET_E_REDIRECT_FAILED = static_cast<HRESULT>(0x800C0014);

// ---- Downloads -----------------------------------------------------------

/// Fetches `url` into the file `path` (its folder must exist).  Synchronous;
/// the callback (may be null) hears FINDINGRESOURCE with the host name for
/// network locations, then BEGINDOWNLOADDATA, DOWNLOADINGDATA and
/// ENDDOWNLOADDATA with the location, the bytes so far and the total.  A
/// failed or stopped transfer leaves nothing under `path`.
/// S_OK, E_ABORT (stopped by the callback), an INET_E_* code, or a Win32
/// based HRESULT for a local file error.
HRESULT URLDownloadToFileW(IUnknown* caller, LPCWSTR url, LPCWSTR path, DWORD reserved,
                           IBindStatusCallback* callback);

/// Like URLDownloadToFileW, but into a file of the internet cache whose full
/// name is written to `file_name` (a buffer of `size` characters; too small
/// gives E_OUTOFMEMORY).
HRESULT URLDownloadToCacheFileW(IUnknown* caller, LPCWSTR url, LPWSTR file_name, DWORD size, DWORD reserved,
                                IBindStatusCallback* callback);

// ---- Canonical URLs and the cache ----------------------------------------

/// With flags 0: surrounding blanks removed, unsafe characters escaped
/// ('%' kept), dot segments resolved, scheme and host in lower case; a plain
/// path becomes a file: URL.  *length is the buffer's size in characters;
/// on success it becomes the length written (without terminator); when too
/// small, FALSE with ERROR_INSUFFICIENT_BUFFER and *length = the size needed
/// with terminator.  Null arguments: FALSE with ERROR_INVALID_PARAMETER.
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* length, DWORD flags);

using QUERYOPTION = DWORD;
constexpr QUERYOPTION QUERY_IS_CACHED = 9;

/// QUERY_IS_CACHED writes a 32-bit BOOL into `buffer` (at least 4 bytes):
/// non-zero when the internet cache holds a copy of `url`.  S_OK, E_FAIL for
/// a buffer that is too small, INET_E_QUERYOPTION_UNKNOWN for other options.
HRESULT CoInternetQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, void* buffer, DWORD size,
                            DWORD* size_out, DWORD reserved);

}  // namespace win
