// The machine profile as the kernel reports it.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

using test_support::ScopedEnv;

// Each case sets the three profile variables together. WINHOST_VERSION "major.minor" packs into
// the low word of GetVersion with the major in the low byte, so "6.1" gives 0x0106, and an empty
// version yields 0x000A like "10.0".
TEST(SystemInfo, VersionArchitectureAndEmulationFollowTheProfile) {
  struct Case {
    const char* version;
    const char* arch;
    const char* wow64;
    win::DWORD packed_low_word;
    win::WORD architecture;
    win::BOOL is_wow64;
  };
  // When WINHOST_WOW64 is empty, the WOW64 answer differs by architecture here (amd64 TRUE, x86
  // FALSE); "0" and "1" set it outright, even for x86.
  const Case cases[] = {
      {"10.0", "amd64", "", 0x000A, win::PROCESSOR_ARCHITECTURE_AMD64, win::TRUE},
      {"6.1", "x86", "", 0x0106, win::PROCESSOR_ARCHITECTURE_INTEL, win::FALSE},
      {"4.0", "ia64", "0", 0x0004, win::PROCESSOR_ARCHITECTURE_IA64, win::FALSE},
      {"5.2", "arm64", "1", 0x0205, win::PROCESSOR_ARCHITECTURE_ARM64, win::TRUE},
      {"", "x86", "1", 0x000A, win::PROCESSOR_ARCHITECTURE_INTEL, win::TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.arch);
    ScopedEnv version("WINHOST_VERSION", c.version), arch("WINHOST_ARCH", c.arch), wow64("WINHOST_WOW64", c.wow64);
    EXPECT_EQ(win::GetVersion() & 0xFFFF, c.packed_low_word);
    win::SYSTEM_INFO info{};
    win::GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, c.architecture);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    // 7 is neither TRUE nor FALSE, so the check below shows that IsWow64Process wrote the flag.
    win::BOOL wow = 7;
    ASSERT_TRUE(win::IsWow64Process(win::GetCurrentProcess(), &wow));
    EXPECT_EQ(wow, c.is_wow64);
  }
}

TEST(SystemInfo, UserNameReportsItsSize) {
  win::DWORD size = 0;
  // A null buffer makes the call fail with ERROR_INSUFFICIENT_BUFFER and store the size needed,
  // terminator included.
  EXPECT_FALSE(win::GetUserNameW(nullptr, &size));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  ASSERT_GT(size, 1u);
  std::u16string name(size, u'?');
  win::DWORD given = size;
  ASSERT_TRUE(win::GetUserNameW(name.data(), &given));
  EXPECT_EQ(given, size);
  EXPECT_EQ(name[size - 1], u'\0');
  // A buffer one character short fails again and reports the full size once more.
  win::DWORD short_size = size - 1;
  EXPECT_FALSE(win::GetUserNameW(name.data(), &short_size));
  EXPECT_EQ(short_size, size);
}

}  // namespace
