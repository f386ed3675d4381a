// The standard folder table: per-user against per-machine, 32-bit against
// 64-bit machines, and that every folder stays below WINHOST_ROOT/drive_c.
#include "drives/folders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "machine/profile.h"
#include "tests/support/test_support.h"

using winhost::drives::StandardFolderPath;

namespace {

// Each UTF-16 unit becomes one char, so only ASCII text comes out readable. Every property name in
// these tables is ASCII.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// One row of the parameterised table: the architecture put into WINHOST_ARCH, the property asked
// for, the scope, and the expected path.
struct FolderCase {
  const char* arch;
  const char16_t* property;
  bool per_machine;
  std::string expected;  // relative to drive_c, "{user}" expanded; "" = not defined
};

// gtest calls this to name each parameter in its output, so a failing row reads like "amd64
// SystemFolder per-user" instead of a byte dump.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.arch << " " << Narrow(c.property) << (c.per_machine ? " per-machine" : " per-user");
}

class StandardFolderTest : public ::testing::TestWithParam<FolderCase> {};

// Each row sets WINHOST_ROOT to a new temporary folder and WINHOST_ARCH to its own architecture
// before asking for the path, so the expected text is built from that same root.
TEST_P(StandardFolderTest, MapsToDriveFolder) {
  const FolderCase& c = GetParam();
  test_support::TempDir root;
  test_support::ScopedEnv env_root("WINHOST_ROOT", root.path());
  test_support::ScopedEnv env_arch("WINHOST_ARCH", c.arch);
  std::string expected = c.expected;
  // Only the first "{user}" is replaced, and 6 is its length. For example, "{user}/Documents/"
  // becomes "users/<name>/Documents/".
  if (const auto at = expected.find("{user}"); at != std::string::npos)
    expected.replace(at, 6, "users/" + winhost::UserName());
  const std::string got = StandardFolderPath(c.property, c.per_machine);
  // An empty expectation means the property is not a standard folder for this architecture or
  // spelling. StandardFolderPath must then return "" rather than some path.
  if (c.expected.empty()) {
    EXPECT_EQ(got, "");
  } else {
    // The table keeps its trailing slash, so amd64 SystemFolder must be exactly
    // <root>/drive_c/windows/SysWOW64/.
    EXPECT_EQ(got, root.path() + "/drive_c/" + expected);
  }
}

// On amd64, ProgramFilesFolder is the x86 folder and ProgramFiles64Folder the plain one, while x86
// has no 64-bit folder at all. DesktopFolder and ProgramMenuFolder move between the user's and the
// shared folders with the scope. AppDataFolder stays in the user's profile even per-machine, and
// CommonAppDataFolder is ProgramData even per-user.
const FolderCase kCases[] = {
    {"amd64", u"ProgramFilesFolder", true, "Program Files (x86)/"},
    {"x86", u"ProgramFilesFolder", true, "Program Files/"},
    {"amd64", u"ProgramFiles64Folder", true, "Program Files/"},
    {"x86", u"ProgramFiles64Folder", true, ""},
    {"amd64", u"SystemFolder", false, "windows/SysWOW64/"},
    {"x86", u"SystemFolder", false, "windows/system32/"},
    {"amd64", u"System64Folder", false, "windows/system32/"},
    {"amd64", u"CommonFilesFolder", true, "Program Files (x86)/Common Files/"},
    {"amd64", u"WindowsFolder", false, "windows/"},
    {"amd64", u"AppDataFolder", true, "{user}/AppData/Roaming/"},
    {"amd64", u"LocalAppDataFolder", false, "{user}/AppData/Local/"},
    {"amd64", u"TempFolder", false, "{user}/AppData/Local/Temp/"},
    {"amd64", u"PersonalFolder", false, "{user}/Documents/"},
    {"amd64", u"DesktopFolder", false, "{user}/Desktop/"},
    {"amd64", u"DesktopFolder", true, "users/Public/Desktop/"},
    {"amd64", u"ProgramMenuFolder", false,
     "{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"},
    {"amd64", u"ProgramMenuFolder", true, "ProgramData/Microsoft/Windows/Start Menu/Programs/"},
    {"amd64", u"StartMenuFolder", true, "ProgramData/Microsoft/Windows/Start Menu/"},
    {"amd64", u"CommonAppDataFolder", false, "ProgramData/"},
    {"amd64", u"programfilesfolder", true, ""},  // property names are case-sensitive
    {"amd64", u"INSTALLDIR", true, ""},
};

// Runs MapsToDriveFolder once for each row of kCases.
INSTANTIATE_TEST_SUITE_P(Table, StandardFolderTest, ::testing::ValuesIn(kCases));

// DriveRoot has no trailing slash while the volume properties do. WindowsVolume and ROOTDRIVE give
// the same folder in either scope.
TEST(StandardFolders, DriveRootIsTheVolume) {
  test_support::TempDir root;
  test_support::ScopedEnv env_root("WINHOST_ROOT", root.path());
  EXPECT_EQ(winhost::drives::DriveRoot(), root.path() + "/drive_c");
  EXPECT_EQ(StandardFolderPath(u"WindowsVolume", false), root.path() + "/drive_c/");
  EXPECT_EQ(StandardFolderPath(u"ROOTDRIVE", true), root.path() + "/drive_c/");
}

// Checks the whole list for both architectures and both scopes under one fresh root.
TEST(StandardFolders, ListHasEachPropertyOnceBelowTheDriveAndCreatesNothing) {
  test_support::TempDir root;
  test_support::ScopedEnv env_root("WINHOST_ROOT", root.path());
  for (const char* arch : {"x86", "amd64"}) {
    test_support::ScopedEnv env_arch("WINHOST_ARCH", arch);
    for (bool per_machine : {false, true}) {
      const auto folders = winhost::drives::StandardFolders(per_machine);
      std::set<std::u16string> seen;
      for (const auto& folder : folders) {
        // insert reports false for a property already seen, so a property listed twice fails here.
        EXPECT_TRUE(seen.insert(folder.property).second) << arch;
        EXPECT_TRUE(folder.host_path.starts_with(root.path() + "/drive_c/")) << folder.host_path;
        EXPECT_TRUE(folder.host_path.ends_with('/'));
        // The path in the list must equal what StandardFolderPath gives for the same property and
        // scope.
        EXPECT_EQ(folder.host_path, StandardFolderPath(folder.property, per_machine));
      }
      // The x86 list must leave out ProgramFiles64Folder, matching its "" row in kCases.
      EXPECT_EQ(seen.count(u"ProgramFiles64Folder"), std::string(arch) == "amd64" ? 1u : 0u);
    }
  }
  // Listing and looking up paths must not create folders, so drive_c is still absent under the
  // fresh root.
  EXPECT_FALSE(test_support::FileExists(root.path() + "/drive_c"));
}

// allusers and per_user are the two property values handed to IsPerMachine, and per_machine is the
// expected answer.
struct AllUsersCase {
  const char16_t* allusers;
  const char16_t* per_user;
  bool per_machine;
};

// With ALLUSERS "1", the install is per-machine whatever the per-user value. With "2", it is
// per-machine unless the per-user value is "1". An empty value, "0" or other text such as "yes"
// stays per-user.
TEST(StandardFolders, AllUsersDecidesTheScope) {
  const AllUsersCase cases[] = {
      {u"", u"", false},   {u"1", u"", true},  {u"1", u"1", true},
      {u"2", u"", true},   {u"2", u"1", false}, {u"0", u"", false},
      {u"yes", u"", false},
  };
  // The failure message copies allusers unit by unit, taking its length from char_traits because
  // it is null-terminated.
  for (const auto& c : cases)
    EXPECT_EQ(winhost::drives::IsPerMachine(c.allusers, c.per_user), c.per_machine)
        << std::string(c.allusers, c.allusers + std::char_traits<char16_t>::length(c.allusers));
}

}  // namespace
