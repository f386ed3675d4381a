// HRESULT helpers shared by both programs.  Holds no OS code.
#pragma once

#include <cstdint>

#include "win/errors.h"

namespace common {

/// 0 stays 0, a positive code n becomes 0x80070000 | (n & 0xFFFF), and a
/// value that is already negative (already an HRESULT) stays as it is.
constexpr win::HRESULT HRESULT_FROM_WIN32(std::int64_t code) {
  const auto as_hresult = static_cast<win::HRESULT>(static_cast<std::uint32_t>(code));
  if (as_hresult == 0) return 0;
  if (as_hresult < 0) return as_hresult;
  return static_cast<win::HRESULT>(0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

/// The low 16 bits, whatever the facility: the Win32 code of a Win32 HRESULT.
constexpr std::uint32_t HRESULT_CODE(win::HRESULT hr) { return static_cast<std::uint32_t>(hr) & 0xFFFFu; }

/// HRESULT_FROM_WIN32 of the thread's last-error code.
win::HRESULT HResultFromLastError();

/// Like HResultFromLastError, but E_FAIL when the last error is not a failure.
win::HRESULT HResultFromLastErrorOr(win::HRESULT fallback = win::E_FAIL);

}  // namespace common
