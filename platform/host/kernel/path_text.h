// Conversions between the platform's wide paths and host (UTF-8) paths.
#pragma once

#include <string>

#include "common/text.h"
#include "win/types.h"

namespace winhost {

/// The host path of a wide path: UTF-8, with '\' turned into '/' so that
/// paths written the platform's way reach the right file.
std::string HostPath(const char16_t* path);
std::string HostPath(std::u16string_view path);

/// A host path as wide text, unchanged apart from the encoding.
std::u16string WidePath(const std::string& path);

/// Sets the thread's last-error code from an errno value.
void SetLastErrorFromErrno(int error);
win::DWORD Win32FromErrno(int error);

}  // namespace winhost
