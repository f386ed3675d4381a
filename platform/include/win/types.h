// Portable spellings of the platform's basic types.  Holds no OS code: every
// declaration under platform/include is implemented by one backend
// (platform/host on Linux, platform/win32 on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPCSTR = const char*;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = std::uint16_t;

/// Opaque kernel object handle (mutex, file, process).  0 and
/// INVALID_HANDLE_VALUE are the two "no handle" values, depending on the call.
using HANDLE = void*;
/// A loaded module (the executable or a library).  nullptr is none.
using HMODULE = struct ModuleTag*;
using HINSTANCE = HMODULE;
/// A resource found in a module, and the loaded resource data.
using HRSRC = struct ResourceTag*;
using HGLOBAL = void*;
using HLOCAL = void*;
/// A window.  The host has no windows; nullptr means "no owner".
using HWND = struct WindowTag*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr DWORD MAX_PATH = 260;
constexpr DWORD INTERNET_MAX_URL_LENGTH = 2084;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

}  // namespace win
