// Folder paths written the platform's way, mapped onto the machine's drive
// folders, kept as host paths, or refused with the reason.
#include "drives/windows_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "tests/support/test_support.h"

namespace {

using winhost::drives::MapFolderPath;

// One path and its outcome. A mapped host value is joined to the temporary root, using the two
// markers the comment names.
struct Case {
  const char16_t* path;
  std::string host;   // below WINHOST_ROOT; "=" kept as given; "" refused
  std::string error;  // a part of the reason, when refused
};

const Case kCases[] = {
    {u"C:\\A\\B", "drive_c/A/B/", ""},
    {u"c:/A\\B/", "drive_c/A/B/", ""},
    {u"C:", "drive_c/", ""},
    {u"C:\\", "drive_c/", ""},
    {u"C:A", "drive_c/A/", ""},
    {u"\\A", "drive_c/A/", ""},
    {u"\\\\?\\C:\\A", "drive_c/A/", ""},
    {u"\\\\.\\d:\\A", "drive_d/A/", ""},
    {u"\\\\LOCALHOST\\c$\\A", "drive_c/A/", ""},
    {u"\\\\127.0.0.1\\D$", "drive_d/", ""},
    {u"C:\\..\\..\\A\\..\\..\\B", "drive_c/B/", ""},
    {u"C:\\A. \\B..", "drive_c/A/B/", ""},
    {u"/host/folder", "=", ""},
    {u"", "=", ""},
    {u"E:\\A", "", "names the drive E:, which this machine does not have."},
    {u"\\\\server\\share\\A", "", "network share \\\\server\\share"},
    {u"\\\\?\\UNC\\server\\share\\A", "", "network share \\\\server\\share"},
    {u"//server/share", "", "network share \\\\server\\share"},
    {u"\\\\server", "", "not a complete network path"},
    {u"1:\\A", "", "names the drive 1:, which is not a drive letter."},
    {u"\u00e9:\\A", "", "which is not a drive letter."},
    {u"A\\B", "", "is not a full path"},
    {u".", "", "is not a full path"},
    {u"C:\\a<b", "", "character folder names cannot hold"},
    {u"C:\\a\\...\\b", "", "dots and blanks only"},
    {u"C:\\a\tb", "", "character folder names cannot hold"},
};

TEST(WindowsPaths, MappedKeptOrRefused) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  std::filesystem::create_directories(root / "drive_d");
  for (const Case& c : kCases) {
    SCOPED_TRACE(common::ToUtf8(c.path));
    const auto mapped = MapFolderPath(c.path);
    // A refusal leaves host_path empty. The reason is matched as a substring, so a row may quote
    // only part of it.
    if (c.host.empty()) {
      EXPECT_TRUE(mapped.host_path.empty());
      EXPECT_NE(common::ToUtf8(mapped.error).find(c.error), std::string::npos) << common::ToUtf8(mapped.error);
    } else if (c.host == "=") {
      EXPECT_TRUE(mapped.error.empty());
      // A path kept as given gains a trailing slash, except the empty path, which stays empty.
      EXPECT_EQ(mapped.host_path, common::ToUtf8(c.path).empty() ? "" : common::ToUtf8(c.path) + "/");
    } else {
      EXPECT_TRUE(mapped.error.empty()) << common::ToUtf8(mapped.error);
      // A path mapped from drive form must not be flagged as a host-form path.
      EXPECT_FALSE(mapped.host_form);
      EXPECT_EQ(mapped.host_path, root / c.host);
    }
  }
}

// The limit is counted on the drive-side form. The same folder written as a host path under
// drive_c is judged by its length as C:\..., not by its longer host length, so both forms fit or
// fail together.
TEST(WindowsPaths, LengthIsCountedOnTheDrive) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  const std::u16string name(250, u'n');
  // C:\ + 250 + \ + 6 = 260 characters: one past the limit.
  for (const auto& [path, fits] : {std::pair{u"C:\\" + name, true}, std::pair{u"C:\\" + name + u"\\abcdef", false},
                                   std::pair{common::FromUtf8(root / "drive_c/") + name, true},
                                   std::pair{common::FromUtf8(root / "drive_c/") + name + u"/abcdef", false}}) {
    SCOPED_TRACE(common::ToUtf8(path).size());
    // MapFolderPath runs twice: once for the check and once more for the failure message.
    EXPECT_EQ(MapFolderPath(path).error.empty(), fits) << common::ToUtf8(MapFolderPath(path).error);
  }
}

// DriveFolder takes either letter case. It gives nothing for a letter with no folder (D here) or
// for a character that is not a letter.
TEST(WindowsPaths, DrivesAreTheMachinesDriveFolders) {
  test_support::TempDir root;
  test_support::ScopedEnv env("WINHOST_ROOT", root.path());
  std::filesystem::create_directories(root / "drive_q");
  EXPECT_EQ(winhost::drives::DriveFolder(u'c'), root / "drive_c");
  EXPECT_EQ(winhost::drives::DriveFolder(u'Q'), root / "drive_q");
  EXPECT_FALSE(winhost::drives::DriveFolder(u'D'));
  EXPECT_FALSE(winhost::drives::DriveFolder(u'1'));
  // IsOnDrive goes by whole path parts after resolving "..": drive_cx is not drive_c, and
  // drive_c/../installer lands outside the drives, so both count as off the drive.
  for (const auto& [path, on_drive] :
       {std::pair{root / "drive_c", true}, std::pair{root / "drive_c/a/b", true}, std::pair{root / "drive_q/x", true},
        std::pair{root / "drive_d/x", false}, std::pair{root / "drive_c/../installer", false},
        std::pair{root / "drive_cx", false}, std::pair{root / "installer/products", false},
        std::pair{std::string("/tmp"), false}})
    EXPECT_EQ(winhost::drives::IsOnDrive(path), on_drive) << path;
}

}  // namespace
