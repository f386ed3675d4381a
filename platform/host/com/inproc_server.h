// The host's convention for in-process COM servers.  A class is registered
// when HKCU or HKLM Software\Classes\CLSID\{clsid}\InprocServer32 has a
// default value naming a library; CoCreateInstance loads that library and
// calls its export
//
//   extern "C" win::HRESULT winhost_create_instance(const win::CLSID* clsid,
//                                                   const win::IID* iid,
//                                                   void** object);
//
// which creates the object and hands out the interface asked for (S_OK), or
// fails with CLASS_E_CLASSNOTAVAILABLE / E_NOINTERFACE.  The library stays
// loaded until the thread's last CoUninitialize.
#pragma once

#include "win/ole.h"

namespace winhost::com {

using CreateInstanceEntry = win::HRESULT (*)(const win::CLSID* clsid, const win::IID* iid, void** object);
inline constexpr char kCreateInstanceExport[] = "winhost_create_instance";

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::u16string ClassKeyName(const win::CLSID& clsid);

}  // namespace winhost::com
