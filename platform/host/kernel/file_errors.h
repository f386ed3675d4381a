// The platform's error codes for failed file operations on host paths.
#pragma once

#include <string>

#include "win/types.h"

namespace winhost {

/// The code for `error` (an errno value) from an operation on `host_path`:
/// a missing file is ERROR_FILE_NOT_FOUND when its folder exists and
/// ERROR_PATH_NOT_FOUND when the folder is missing too, as on the platform.
win::DWORD FileErrorOf(int error, const std::string& host_path);
/// Sets the last error to FileErrorOf and returns false, for `return Fail..`.
bool FailFileOperation(int error, const std::string& host_path);

}  // namespace winhost
