// Shell and path functions (shell32, shlwapi) and the user services
// (user32, advapi32).
#include "windows_api.h"

using namespace win32;

namespace win {

// ---- Command line ----------------------------------------------------------

LPCWSTR GetCommandLineW() { return Portable(::GetCommandLineW()); }
// The returned array and its strings form a single LocalAlloc block, freed by one LocalFree. count
// receives the number of arguments.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, INT* count) {
  return reinterpret_cast<LPWSTR*>(::CommandLineToArgvW(Wide(command_line), count));
}

// ---- Paths -----------------------------------------------------------------

BOOL PathFileExistsW(LPCWSTR path) { return ::PathFileExistsW(Wide(path)); }
BOOL PathIsDirectoryW(LPCWSTR path) { return ::PathIsDirectoryW(Wide(path)); }
// The result points inside path itself, not to new memory, so it is valid only while path lives.
LPWSTR PathFindFileNameW(LPCWSTR path) { return Portable(::PathFindFileNameW(Wide(path))); }
// If there is no extension, the result points at the terminator of path.
LPWSTR PathFindExtensionW(LPCWSTR path) { return Portable(::PathFindExtensionW(Wide(path))); }
void PathRemoveExtensionW(LPWSTR path) { ::PathRemoveExtensionW(Wide(path)); }
BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension) { return ::PathAddExtensionW(Wide(path), Wide(extension)); }
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  return ::PathRenameExtensionW(Wide(path), Wide(extension));
}
BOOL PathRemoveFileSpecW(LPWSTR path) { return ::PathRemoveFileSpecW(Wide(path)); }
void PathStripPathW(LPWSTR path) { ::PathStripPathW(Wide(path)); }
// The result points at the new terminator, or is null when the buffer has no room.
LPWSTR PathAddBackslashW(LPWSTR path) { return Portable(::PathAddBackslashW(Wide(path))); }
LPWSTR PathRemoveBackslashW(LPWSTR path) { return Portable(::PathRemoveBackslashW(Wide(path))); }
BOOL PathAppendW(LPWSTR path, LPCWSTR more) { return ::PathAppendW(Wide(path), Wide(more)); }
// buffer must hold MAX_PATH characters. Null is returned on failure.
LPWSTR PathCombineW(LPWSTR buffer, LPCWSTR folder, LPCWSTR file) {
  return Portable(::PathCombineW(Wide(buffer), Wide(folder), Wide(file)));
}
BOOL PathCanonicalizeW(LPWSTR buffer, LPCWSTR path) { return ::PathCanonicalizeW(Wide(buffer), Wide(path)); }
BOOL PathIsURLW(LPCWSTR path) { return ::PathIsURLW(Wide(path)); }
// shlwapi answers whether it quoted; the toolchain's header declares no result.
BOOL PathQuoteSpacesW(LPWSTR path) {
  using QuoteSpaces = ::BOOL(WINAPI*)(::LPWSTR);
  // The cast passes through a plain function-pointer type so the system function can be called as
  // one that returns BOOL.
  const auto quote = reinterpret_cast<QuoteSpaces>(reinterpret_cast<void (*)()>(&::PathQuoteSpacesW));
  return quote(Wide(path));
}
// FILE_ATTRIBUTE_DIRECTORY in an attributes argument marks that path as a folder, and 0 marks a
// file. buffer needs MAX_PATH characters.
BOOL PathRelativePathToW(LPWSTR buffer, LPCWSTR from, DWORD from_attributes, LPCWSTR to, DWORD to_attributes) {
  return ::PathRelativePathToW(Wide(buffer), Wide(from), from_attributes, Wide(to), to_attributes);
}

// ---- URL parts ---------------------------------------------------------------

HRESULT UrlUnescapeW(LPWSTR url, LPWSTR unescaped, DWORD* size, DWORD flags) {
  return ::UrlUnescapeW(Wide(url), Wide(unescaped), Dwords(size), flags);
}
BOOL UrlIsW(LPCWSTR url, DWORD kind) { return ::UrlIsW(Wide(url), static_cast<::URLIS>(kind)); }
HRESULT UrlGetPartW(LPCWSTR url, LPWSTR buffer, DWORD* size, DWORD part, DWORD flags) {
  return ::UrlGetPartW(Wide(url), Wide(buffer), Dwords(size), part, flags);
}

// ---- Special folders, folder preparation, starting files ---------------------

HRESULT SHGetFolderPathW(HWND owner, INT folder, HANDLE token, DWORD flags, LPWSTR path) {
  return ::SHGetFolderPathW(Window(owner), folder, token, flags, Wide(path));
}
HRESULT SHPathPrepareForWriteW(HWND owner, void* modeless, LPCWSTR path, DWORD flags) {
  return ::SHPathPrepareForWriteW(Window(owner), static_cast<::IUnknown*>(modeless), Wide(path), flags);
}

// Only the listed members are copied in, and only hInstApp and hProcess are copied back, even when
// the call fails. hProcess is set only with SEE_MASK_NOCLOSEPROCESS, and the caller must then
// close it. info must not be null.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  ::SHELLEXECUTEINFOW native{};
  native.cbSize = sizeof native;
  native.fMask = info->fMask;
  native.hwnd = Window(info->hwnd);
  native.lpVerb = Wide(info->lpVerb);
  native.lpFile = Wide(info->lpFile);
  native.lpParameters = Wide(info->lpParameters);
  native.lpDirectory = Wide(info->lpDirectory);
  native.nShow = info->nShow;
  const BOOL started = ::ShellExecuteExW(&native);
  info->hInstApp = Module(native.hInstApp);
  info->hProcess = native.hProcess;
  return started;
}

// ---- User services -----------------------------------------------------------

INT MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return ::MessageBoxW(Window(owner), Wide(text), Wide(caption), style);
}
// Only hwnd and message reach the portable MSG. A null message still lets remove take the message
// off the queue.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  ::MSG native{};
  const BOOL found = ::PeekMessageW(&native, Window(window), first, last, remove);
  if (found && message) {
    message->hwnd = Window(native.hwnd);
    message->message = native.message;
  }
  return found;
}
HWND GetForegroundWindow() { return Window(::GetForegroundWindow()); }
// size is in and out and counts the terminator.
BOOL GetUserNameW(LPWSTR buffer, DWORD* size) { return ::GetUserNameW(Wide(buffer), Dwords(size)); }

}  // namespace win
