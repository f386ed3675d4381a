// The installer's buffer-size protocol for text results, shared by records,
// summary information, product information and session properties.
#pragma once

#include <string_view>

#include "win/types.h"

namespace winhost::msi {

/// Copies `value` into `buffer` of *size characters.  On return *size is the
/// value's length without the terminator.  A null buffer only asks for the
/// length.  Too small: ERROR_MORE_DATA, and the buffer receives the value
/// cut to *size-1 characters unless `untouched_when_short` is set.  A null
/// size with a buffer is ERROR_INVALID_PARAMETER.
win::UINT CopyOut(std::u16string_view value, win::LPWSTR buffer, win::DWORD* size, bool untouched_when_short = false);

}  // namespace winhost::msi
