// Candidate package names for the system, and the download target's folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/setup_test_support.h"
#include "win/kernel.h"

namespace {

using setup_test::Narrow;
using setup_test::Wide;

// Each case sets the host's version, architecture and WOW64 flag through environment entries and
// expects the candidate suffixes in order: 10.0 amd64 gives Vx64, V, W; 5.1, 5.2 and 4.0 give only
// W; wow64=1 adds Vx64 even on x86 or arm64.
TEST(PlatformSuffixes, FollowVersionArchitectureAndEmulation) {
  const struct {
    const char* version;
    const char* arch;
    const char* wow64;
    std::vector<std::u16string> suffixes;
  } cases[] = {
      {"5.1", "x86", "0", {u"W"}},
      {"5.2", "amd64", "1", {u"W"}},
      {"4.0", "amd64", "0", {u"W"}},
      {"6.0", "x86", "0", {u"V", u"W"}},
      {"10.0", "x86", "0", {u"V", u"W"}},
      {"6.1", "amd64", "0", {u"Vx64", u"V", u"W"}},
      {"10.0", "amd64", "1", {u"Vx64", u"V", u"W"}},
      {"6.1", "ia64", "0", {u"Vx64", u"V", u"W"}},
      {"10.0", "arm64", "0", {u"V", u"W"}},
      {"10.0", "arm64", "1", {u"Vx64", u"V", u"W"}},
      {"10.0", "x86", "1", {u"Vx64", u"V", u"W"}},
  };
  // One scratch machine holds all cases; the environment entries are set anew inside the loop for
  // each case.
  setup_test::ScratchMachine machine;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.arch + " wow64=" + c.wow64);
    test_support::ScopedEnv version("WINHOST_VERSION", c.version);
    test_support::ScopedEnv arch("WINHOST_ARCH", c.arch);
    test_support::ScopedEnv wow64("WINHOST_WOW64", c.wow64);
    setup::CTessalySetupRun run;
    const auto suffixes = run.GetPlatformSuffixes();
    ASSERT_TRUE(suffixes.has_value());
    EXPECT_EQ(*suffixes, c.suffixes);
  }
}

// The expected folder for an empty /d target; the first case appends the file name directly, so
// this path ends in a separator.
std::string TempFolder() {
  char16_t buffer[win::MAX_PATH] = {};
  win::GetTempPathW(win::MAX_PATH, buffer);
  return Narrow(buffer);
}

// Results for a folder that was refused or is a plain file, and for a target path too long.
constexpr win::HRESULT kAborted = static_cast<win::HRESULT>(0x800704D3);
constexpr win::HRESULT kTooLong = static_cast<win::HRESULT>(0x800700CE);

// An empty target falls back to the temporary folder; a trailing slash or "sub/../" gives the same
// path; a missing folder is created after one "yes" prompt; a "no" or a plain file aborts and
// leaves DownloadTarget as given; an over-long name fails before any prompt or folder.
TEST(PrepareDownloadTarget, FixesTheFullPathOfThePackage) {
  setup_test::ScratchMachine machine;
  test_support::TempDir folder;
  test_support::WriteFile(folder / "plain-file", "x");
  const std::string dir = folder.path();
  const std::string long_name = std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');

  const struct {
    std::string target;   ///< as given with /d
    std::string answers;  ///< to the folder-creation question
    win::HRESULT hr;
    std::string result;   ///< DownloadTarget afterwards
    bool folder_exists;   ///< the target's folder afterwards
    std::size_t prompts;
  } cases[] = {
      {"", "", 0, TempFolder() + "Tessaly20.msi", true, 0},
      {dir, "", 0, dir + "/Tessaly20.msi", true, 0},
      {dir + "/", "", 0, dir + "/Tessaly20.msi", true, 0},
      {dir + "/sub/../", "", 0, dir + "/Tessaly20.msi", true, 0},
      {dir + "/new/inner", "yes", 0, dir + "/new/inner/Tessaly20.msi", true, 1},
      {dir + "/refused", "no", kAborted, dir + "/refused", false, 1},
      {dir + "/plain-file", "", kAborted, dir + "/plain-file", true, 0},
      {dir + "/" + long_name, "yes", kTooLong, "", false, 0},  // nothing is created for it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 80));
    const std::size_t boxes_before = machine.Boxes().size();
    test_support::ScopedEnv answers("WINHOST_ANSWERS", c.answers);
    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    run.DownloadTarget = Wide(c.target);
    EXPECT_EQ(run.PrepareDownloadTarget(), c.hr);
    // The first component of the long name must not exist, so no folder was made. DownloadTarget
    // is not checked in this case.
    if (c.hr == kTooLong) {
      EXPECT_FALSE(std::filesystem::exists(dir + "/" + std::string(100, 'a')));
    }
    if (c.hr != kTooLong) {
      EXPECT_EQ(Narrow(run.DownloadTarget), c.result);
      // On success the folder is the target's parent; on failure DownloadTarget is still the
      // folder as given, so that path is checked.
      const std::filesystem::path folder_path =
          c.hr == 0 ? std::filesystem::path(c.result).parent_path() : std::filesystem::path(c.result);
      EXPECT_EQ(std::filesystem::exists(folder_path), c.folder_exists);
    }
    // The machine's transcript grows across cases, so prompts are counted as the rows added since
    // this case began.
    EXPECT_EQ(machine.Boxes().size() - boxes_before, c.prompts);
  }
}

}  // namespace
