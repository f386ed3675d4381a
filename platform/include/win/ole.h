// COM services: GUIDs, apartments and class creation.
#pragma once

#include "win/errors.h"
#include "win/types.h"

namespace win {

/// The root of every COM interface the system uses.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT CoCreateGuid(GUID* guid);
/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; returns characters written with
/// the terminator, 0 when the buffer is too small.
INT StringFromGUID2(const GUID& guid, LPWSTR buffer, INT size);

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = 0x15;
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);

}  // namespace win
