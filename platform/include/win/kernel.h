// Kernel services: system profile, kernel objects, files, resources, text
// conversion, message formatting and memory the formatter allocates.
#pragma once

#include <cstdarg>

#include "win/errors.h"
#include "win/types.h"

namespace win {

// ---- System profile ------------------------------------------------------

/// Packed version: low byte major, next byte minor, high word build number.
DWORD GetVersion();

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  DWORD dwNumberOfProcessors;
};
void GetNativeSystemInfo(SYSTEM_INFO* info);

HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
/// *wow64 = TRUE when the process is 32-bit code running on a 64-bit system.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

void Sleep(DWORD milliseconds);
/// Milliseconds since the machine started; wraps after about 49.7 days.
DWORD GetTickCount();
/// number * numerator / denominator with a 64-bit intermediate, rounded.
INT MulDiv(INT number, INT numerator, INT denominator);

// ---- Kernel objects ------------------------------------------------------

/// Named mutexes are shared by every process of the user; a "Global\"
/// prefix is accepted.  Opening an existing one sets ERROR_ALREADY_EXISTS.
HANDLE CreateMutexW(const void* security, BOOL initially_owned, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE handle);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);

// ---- Files ---------------------------------------------------------------

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, const void* security, DWORD disposition,
                   DWORD attributes, HANDLE template_file);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped);
BOOL DeleteFileW(LPCWSTR path);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CreateDirectoryW(LPCWSTR path, const void* security);
BOOL RemoveDirectoryW(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
/// The user's temporary folder, ending with a separator.  Returns its length.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
/// Long form of an existing file or folder; 0 when it does not exist.
DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size);
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part);
/// Path of a module; nullptr is the executable.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// ---- Modules and resources -----------------------------------------------

/// nullptr names the executable.
HMODULE GetModuleHandleW(LPCWSTR name);

/// Integer resource ids and types travel in the name pointer, as on Windows.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);
inline LPCWSTR const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline LPCWSTR const RT_VERSION = MAKEINTRESOURCEW(16);
inline LPCWSTR const RT_MANIFEST = MAKEINTRESOURCEW(24);

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);

/// Copies string `id` of the module's string table into `buffer` (cut to
/// size-1 characters); returns its length, 0 when there is no such string.
/// With size 0, *buffer receives a read-only pointer to the string itself.
INT LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, INT size);

// ---- Libraries -----------------------------------------------------------

/// Windows library names ("JScript.dll") are mapped to host shared objects.
HMODULE LoadLibraryW(LPCWSTR name);
using FARPROC = void (*)();
/// Accepts both the plain and the decorated stdcall name ("_Locate@4").
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// ---- Text ----------------------------------------------------------------

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
/// The machine's ANSI code page (1252 unless the profile says otherwise).
UINT GetACP();
INT MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, INT size, LPWSTR buffer, INT buffer_size);

// ---- Message formatting --------------------------------------------------

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0xFF;

/// `source` is the template for FORMAT_MESSAGE_FROM_STRING.  With
/// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really an LPWSTR* that receives
/// a LocalAlloc'ed text.  `arguments` is a va_list* of the inserts, or with
/// FORMAT_MESSAGE_ARGUMENT_ARRAY a DWORD_PTR array cast to va_list*.
/// Returns the characters written without the terminator; 0 on failure.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                     DWORD size, va_list* arguments);

HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
HLOCAL LocalFree(HLOCAL memory);

}  // namespace win
