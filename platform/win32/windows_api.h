// The one header of the Windows backend that includes the platform's own
// headers, and the conversions between the portable types of
// platform/include and the platform's.  The portable headers come first:
// the platform's headers define many of their constant names as macros.
#pragma once

#include "win/activation.h"
#include "win/atoms.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/locale.h"
#include "win/msi.h"
#include "win/ole.h"
#include "win/shell.h"
#include "win/types.h"
#include "win/urlmon.h"
#include "win/user.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, in this order.
#include <msi.h>
#include <msiquery.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <urlmon.h>
#include <wininet.h>

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(::DWORD) == sizeof(win::DWORD) && sizeof(::LONG) == sizeof(win::LONG));
static_assert(sizeof(::MSIHANDLE) == sizeof(win::MSIHANDLE));
static_assert(sizeof(::GUID) == sizeof(win::GUID));

// Text: UTF-16 on both sides, only the character type differs.
inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline wchar_t** Wide(char16_t** text) { return reinterpret_cast<wchar_t**>(text); }
inline const char16_t* Portable(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* Portable(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

// 32-bit counts and handles: unsigned int here, unsigned long there.
inline ::DWORD* Dwords(win::DWORD* value) { return reinterpret_cast<::DWORD*>(value); }
inline ::MSIHANDLE* Handles(win::MSIHANDLE* value) { return reinterpret_cast<::MSIHANDLE*>(value); }

// Opaque handles travel unchanged.
inline ::HWND Window(win::HWND window) { return reinterpret_cast<::HWND>(window); }
inline win::HWND Window(::HWND window) { return reinterpret_cast<win::HWND>(window); }
inline ::HMODULE Module(win::HMODULE module) { return reinterpret_cast<::HMODULE>(module); }
inline win::HMODULE Module(::HMODULE module) { return reinterpret_cast<win::HMODULE>(module); }
inline ::HRSRC Resource(win::HRSRC resource) { return reinterpret_cast<::HRSRC>(resource); }
inline win::HRSRC Resource(::HRSRC resource) { return reinterpret_cast<win::HRSRC>(resource); }

inline const ::GUID& Guid(const win::GUID& guid) { return reinterpret_cast<const ::GUID&>(guid); }
inline const win::GUID& Guid(const ::GUID& guid) { return reinterpret_cast<const win::GUID&>(guid); }

}  // namespace win32
