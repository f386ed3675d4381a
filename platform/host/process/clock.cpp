// GetTickCount and MulDiv: the kernel's clock and its rounding arithmetic.
#include <time.h>

#include <cstdint>
#include <cstdlib>

#include "win/kernel.h"

namespace win {

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);  // wraps every 2^32 ms, as callers expect
}

INT MulDiv(INT number, INT numerator, INT denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  // Round half away from zero on the magnitudes, then put the sign back.
  const bool negative = (product < 0) != (denominator < 0);
  const std::uint64_t magnitude = product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
  const std::uint64_t divisor = denominator < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(denominator))
                                                : static_cast<std::uint64_t>(denominator);
  const std::uint64_t rounded = (magnitude + divisor / 2) / divisor;
  if (!negative && rounded > static_cast<std::uint64_t>(INT32_MAX)) return -1;
  if (negative && rounded > static_cast<std::uint64_t>(INT32_MAX) + 1) return -1;
  return negative ? static_cast<INT>(-static_cast<std::int64_t>(rounded)) : static_cast<INT>(rounded);
}

}  // namespace win
