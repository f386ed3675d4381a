// Shell services: the command line, path and URL functions, special folders,
// folder preparation and starting files.
#pragma once

#include "win/types.h"

namespace win {

/// The process command line as one text (word 0 is the program).
LPCWSTR GetCommandLineW();
/// Splits a command line with the platform's quoting and backslash rules.
/// The result is one LocalAlloc'ed block; free it with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, INT* count);

// Path functions work in buffers of MAX_PATH characters.  Both '\' and '/'
// separate; a separator that a function adds is of the kind the path already
// holds, else the native one.
BOOL PathFileExistsW(LPCWSTR path);
/// FILE_ATTRIBUTE_DIRECTORY for an existing folder, else FALSE.
BOOL PathIsDirectoryW(LPCWSTR path);
LPWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindExtensionW(LPCWSTR path);
void PathRemoveExtensionW(LPWSTR path);
BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension);
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension);
BOOL PathRemoveFileSpecW(LPWSTR path);
void PathStripPathW(LPWSTR path);
LPWSTR PathAddBackslashW(LPWSTR path);
LPWSTR PathRemoveBackslashW(LPWSTR path);
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathCombineW(LPWSTR buffer, LPCWSTR folder, LPCWSTR file);
BOOL PathCanonicalizeW(LPWSTR buffer, LPCWSTR path);
BOOL PathIsURLW(LPCWSTR path);
BOOL PathQuoteSpacesW(LPWSTR path);
BOOL PathRelativePathToW(LPWSTR buffer, LPCWSTR from, DWORD from_attributes, LPCWSTR to, DWORD to_attributes);

// URL functions.
constexpr DWORD URL_UNESCAPE_INPLACE = 0x00100000;
constexpr DWORD URL_DONT_UNESCAPE_EXTRA_INFO = 0x02000000;
HRESULT UrlUnescapeW(LPWSTR url, LPWSTR unescaped, DWORD* size, DWORD flags);
constexpr DWORD URLIS_FILEURL = 3;
BOOL UrlIsW(LPCWSTR url, DWORD kind);
constexpr DWORD URL_PART_HOSTNAME = 2;
HRESULT UrlGetPartW(LPCWSTR url, LPWSTR buffer, DWORD* size, DWORD part, DWORD flags);

// Special folders.
constexpr INT CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr INT CSIDL_INTERNET_CACHE = 0x0020;
constexpr INT CSIDL_APPDATA = 0x001A;
constexpr INT CSIDL_LOCAL_APPDATA = 0x001C;
constexpr INT CSIDL_PROGRAM_FILES = 0x0026;
constexpr INT CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
/// The folder, without a trailing separator, into a MAX_PATH buffer.
HRESULT SHGetFolderPathW(HWND owner, INT folder, HANDLE token, DWORD flags, LPWSTR path);

constexpr DWORD SHPPFW_NONE = 0;
constexpr DWORD SHPPFW_DIRCREATE = 0x1;
constexpr DWORD SHPPFW_ASKDIRCREATE = 0x2;
constexpr DWORD SHPPFW_IGNOREFILENAME = 0x4;
/// Makes sure a folder exists for writing; with SHPPFW_ASKDIRCREATE the user
/// is asked before a missing folder is created (No gives ERROR_CANCELLED).
HRESULT SHPathPrepareForWriteW(HWND owner, void* modeless, LPCWSTR path, DWORD flags);

constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x400;
struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  INT nShow;
  HINSTANCE hInstApp;  ///< > 32 on success, else the start error value
  HANDLE hProcess;     ///< with SEE_MASK_NOCLOSEPROCESS
};
/// Starts a file with its default handler, or runs it when it is a program.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

}  // namespace win
