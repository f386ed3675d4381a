// The monotonic clock in milliseconds, for pacing reports, watching for
// stalls and waiting between tries.
#pragma once

#include <time.h>

#include <cstdint>

namespace winhost {

inline std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

inline void SleepMs(std::uint64_t milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

}  // namespace winhost
