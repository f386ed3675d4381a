// Kernel services, the last-error code, atoms, activation contexts and the
// locale, forwarded to kernel32.
#include "windows_api.h"

using namespace win32;

namespace win {

// The code is per thread, and each system call forwarded in these files may overwrite it, so a
// caller reads it right after the failing call and before making any other call.
DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

// ---- System profile ------------------------------------------------------

DWORD GetVersion() { return ::GetVersion(); }

// The system fills a zeroed local copy, and only the processor architecture and the processor
// count are copied back. No other member of the caller's SYSTEM_INFO is written. info is
// dereferenced unchecked, so it must not be null.
void GetNativeSystemInfo(SYSTEM_INFO* info) {
  ::SYSTEM_INFO native{};
  ::GetNativeSystemInfo(&native);
  info->wProcessorArchitecture = native.wProcessorArchitecture;
  info->dwNumberOfProcessors = native.dwNumberOfProcessors;
}

// The result is a pseudo-handle for the calling process and needs no CloseHandle.
HANDLE GetCurrentProcess() { return ::GetCurrentProcess(); }
DWORD GetCurrentProcessId() { return ::GetCurrentProcessId(); }
DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }
BOOL IsWow64Process(HANDLE process, BOOL* wow64) { return ::IsWow64Process(process, wow64); }
void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }
// The count wraps to zero after about 49.7 days, so measure elapsed time by unsigned subtraction.
// For example, a start of 0xFFFFFF00 and a now of 0x100 give now - start = 0x200 ms.
DWORD GetTickCount() { return ::GetTickCount(); }
// The product is kept in 64 bits before dividing, and the quotient is rounded. MulDiv(96, 3, 2)
// gives 144. A zero denominator or a result that does not fit in INT gives -1.
INT MulDiv(INT number, INT numerator, INT denominator) { return ::MulDiv(number, numerator, denominator); }

// ---- Kernel objects ------------------------------------------------------

HANDLE CreateMutexW(const void* security, BOOL initially_owned, LPCWSTR name) {
  // The security pointer arrives as const void* and is cast back to the system type, with const
  // dropped because the system parameter is non-const. Null means default security. This call
  // fails with a null handle, not INVALID_HANDLE_VALUE.
  return ::CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security)), initially_owned,
                        Wide(name));
}
BOOL ReleaseMutex(HANDLE mutex) { return ::ReleaseMutex(mutex); }
BOOL CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }
// The system's wait result comes back unchanged: WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_ABANDONED or
// WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) { return ::GetExitCodeProcess(process, Dwords(exit_code)); }

// ---- Files ---------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, const void* security, DWORD disposition,
                   DWORD attributes, HANDLE template_file) {
  // Failure here returns INVALID_HANDLE_VALUE rather than null, unlike CreateMutexW above.
  return ::CreateFileW(Wide(path), access, share, static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security)),
                       disposition, attributes, template_file);
}
// A null overlapped pointer makes the write synchronous. A non-null one is cast to the system
// OVERLAPPED type as it stands.
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped) {
  return ::WriteFile(file, data, size, Dwords(written), static_cast<LPOVERLAPPED>(overlapped));
}
BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void* overlapped) {
  return ::ReadFile(file, data, size, Dwords(read), static_cast<LPOVERLAPPED>(overlapped));
}
BOOL DeleteFileW(LPCWSTR path) { return ::DeleteFileW(Wide(path)); }
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) { return ::CopyFileW(Wide(from), Wide(to), fail_if_exists); }
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return ::MoveFileW(Wide(from), Wide(to)); }
BOOL CreateDirectoryW(LPCWSTR path, const void* security) {
  return ::CreateDirectoryW(Wide(path), static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security)));
}
BOOL RemoveDirectoryW(LPCWSTR path) { return ::RemoveDirectoryW(Wide(path)); }
// On failure the result is INVALID_FILE_ATTRIBUTES, which has every bit set, so test for it before
// testing any attribute bit.
DWORD GetFileAttributesW(LPCWSTR path) { return ::GetFileAttributesW(Wide(path)); }
DWORD GetTempPathW(DWORD size, LPWSTR buffer) { return ::GetTempPathW(size, Wide(buffer)); }
DWORD GetLongPathNameW(LPCWSTR path, LPWSTR buffer, DWORD size) {
  return ::GetLongPathNameW(Wide(path), Wide(buffer), size);
}
DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
  return ::GetFullPathNameW(Wide(path), size, Wide(buffer), Wide(file_part));
}
// A buffer that is too small gets a truncated path, and the result then equals size. Compare the
// result with size to detect this.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  return ::GetModuleFileNameW(Module(module), Wide(buffer), size);
}

// ---- Modules and resources -----------------------------------------------

HMODULE GetModuleHandleW(LPCWSTR name) { return Module(::GetModuleHandleW(Wide(name))); }
// FindResourceW takes the name before the type, but FindResourceExW below takes the type before
// the name.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return Resource(::FindResourceW(Module(module), Wide(name), Wide(type)));
}
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return Resource(::FindResourceExW(Module(module), Wide(type), Wide(name), language));
}
HGLOBAL LoadResource(HMODULE module, HRSRC resource) { return ::LoadResource(Module(module), Resource(resource)); }
DWORD SizeofResource(HMODULE module, HRSRC resource) { return ::SizeofResource(Module(module), Resource(resource)); }
// Loaded resource data is read-only and needs no unlock or free.
const void* LockResource(HGLOBAL loaded) { return ::LockResource(loaded); }
INT LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, INT size) {
  return ::LoadStringW(Module(module), id, Wide(buffer), size);
}

// ---- Libraries -----------------------------------------------------------

HMODULE LoadLibraryW(LPCWSTR name) { return Module(::LoadLibraryW(Wide(name))); }
// The export name is narrow text and so does not go through Wide. The system result is cast to the
// portable FARPROC.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  return reinterpret_cast<FARPROC>(::GetProcAddress(Module(module), name));
}
BOOL FreeLibrary(HMODULE module) { return ::FreeLibrary(Module(module)); }

// ---- Text and message formatting -----------------------------------------

UINT GetACP() { return ::GetACP(); }
// A size of -1 reads text up to its terminator and counts the terminator in the result. A
// buffer_size of 0 returns the needed count without writing.
INT MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, INT size, LPWSTR buffer, INT buffer_size) {
  return ::MultiByteToWideChar(code_page, flags, text, size, Wide(buffer), buffer_size);
}
// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a LocalAlloc block through buffer, which
// the caller frees with LocalFree.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD message_id, DWORD language_id, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
  return ::FormatMessageW(flags, source, message_id, language_id, Wide(buffer), size, arguments);
}
HLOCAL LocalAlloc(UINT flags, std::size_t bytes) { return ::LocalAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL memory) { return ::LocalFree(memory); }

// ---- Global atoms ----------------------------------------------------------

ATOM GlobalAddAtomW(LPCWSTR name) { return ::GlobalAddAtomW(Wide(name)); }
ATOM GlobalFindAtomW(LPCWSTR name) { return ::GlobalFindAtomW(Wide(name)); }
// Each GlobalAddAtomW of the same name raises a count, and each delete lowers it. A result of 0
// means success.
ATOM GlobalDeleteAtom(ATOM atom) { return ::GlobalDeleteAtom(atom); }
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, INT size) { return ::GlobalGetAtomNameW(atom, Wide(buffer), size); }

// ---- Activation contexts ---------------------------------------------------

HANDLE CreateActCtxW(const ACTCTXW* context) {
  ::ACTCTXW native{};
  // cbSize is set to the native struct's size, so the system reads the native layout. Every member
  // listed is copied from the portable struct, and members not listed stay zero. context must not
  // be null.
  native.cbSize = sizeof native;
  native.dwFlags = context->dwFlags;
  native.lpSource = Wide(context->lpSource);
  native.wProcessorArchitecture = context->wProcessorArchitecture;
  native.wLangId = context->wLangId;
  native.lpAssemblyDirectory = Wide(context->lpAssemblyDirectory);
  native.lpResourceName = Wide(context->lpResourceName);
  native.lpApplicationName = Wide(context->lpApplicationName);
  native.hModule = Module(context->hModule);
  return ::CreateActCtxW(&native);
}
// The cookie written here must be handed to DeactivateActCtx. Activations are undone in the
// reverse order of activation.
BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie) {
  return ::ActivateActCtx(context, reinterpret_cast<::ULONG_PTR*>(cookie));
}
BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie) { return ::DeactivateActCtx(flags, cookie); }
void ReleaseActCtx(HANDLE context) { ::ReleaseActCtx(context); }

// ---- Locale ----------------------------------------------------------------

INT GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, INT size) {
  return ::GetLocaleInfoW(locale, type, Wide(buffer), size);
}
INT GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer, INT size) {
  // A null format is passed on as null, so the locale's own number format is used.
  if (!format) return ::GetNumberFormatW(locale, flags, Wide(value), nullptr, Wide(buffer), size);
  ::NUMBERFMTW native{format->NumDigits,         format->LeadingZero,   format->Grouping,
                      Wide(format->lpDecimalSep), Wide(format->lpThousandSep), format->NegativeOrder};
  // native was built positionally. Its initializer order must match the member order of the system
  // NUMBERFMTW.
  return ::GetNumberFormatW(locale, flags, Wide(value), &native, Wide(buffer), size);
}

}  // namespace win
