// The system profile the kernel reports: version, processor, the current
// process and thread, and the user's account name.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/text.h"
#include "machine/profile.h"
#include "win/kernel.h"
#include "win/user.h"

namespace winhost {
namespace {

struct KnownBuild {
  unsigned major, minor;
  win::WORD build;
};

// The build number a release of each version reports in GetVersion's high word.
constexpr KnownBuild kKnownBuilds[] = {
    {4, 0, 1381}, {5, 0, 2195}, {5, 1, 2600}, {5, 2, 3790}, {6, 0, 6002},
    {6, 1, 7601}, {6, 2, 9200}, {6, 3, 9600}, {10, 0, 19045},
};

win::WORD BuildNumberOf(const WindowsVersion& version) {
  for (const auto& known : kKnownBuilds)
    if (known.major == version.major && known.minor == version.minor) return known.build;
  return 0;
}

}  // namespace
}  // namespace winhost

namespace win {

DWORD GetVersion() {
  const auto version = winhost::MachineVersion();
  return (version.major & 0xFF) | ((version.minor & 0xFF) << 8) |
         (static_cast<DWORD>(winhost::BuildNumberOf(version)) << 16);
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  info->wProcessorArchitecture = winhost::MachineArchitecture();
  const unsigned cores = std::thread::hardware_concurrency();
  info->dwNumberOfProcessors = cores ? cores : 1;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }  // the platform's pseudo handle, -1
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
  if (!process || !wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every process of the substitute machine is the same kind of code.
  *wow64 = winhost::ProcessIsWow64() ? TRUE : FALSE;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = common::FromUtf8(winhost::UserName());
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  common::CopyTo(buffer, *size, name);
  *size = needed;
  return TRUE;
}

}  // namespace win
