// GUIDs and their text form; files created, copied and moved as the platform
// reports them.
#include <set>

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/ole.h"

namespace {

// The fixed GUID pins the text layout: braces, uppercase hex digits and dashes, 38 characters in
// all, so StringFromGUID2 reports 39 with the terminator counted.
TEST(Guid, TextFormAndRandomVersion4) {
  const win::GUID known = {0x2956EBA1, 0x9B5A, 0x4679, {0x86, 0x18, 0x35, 0x71, 0x36, 0xDA, 0x66, 0xCA}};
  char16_t text[50];
  EXPECT_EQ(win::StringFromGUID2(known, text, 50), 39);
  EXPECT_EQ(std::u16string(text), u"{2956EBA1-9B5A-4679-8618-357136DA66CA}");
  // A 38-unit buffer leaves no room for the terminator, so the call fails with 0 rather than
  // writing a cut string.
  EXPECT_EQ(win::StringFromGUID2(known, text, 38), 0);
  std::set<std::u16string> seen;
  for (int i = 0; i < 100; ++i) {
    win::GUID guid{};
    ASSERT_EQ(win::CoCreateGuid(&guid), win::S_OK);
    // The top four bits of Data3 hold the RFC 4122 version, which must be 4 for a randomly
    // generated GUID.
    EXPECT_EQ(guid.Data3 >> 12, 4);
    // The top two bits of Data4[0] must be binary 10, the RFC 4122 variant; masking with 0xC0
    // keeps just those two bits.
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    win::StringFromGUID2(guid, text, 50);
    seen.insert(text);
  }
  // All 100 text forms went into a set, so a size of 100 proves that no two generated GUIDs were
  // equal.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Files, CreateWriteCopyMoveDelete) {
  test_support::TempDir dir;
  const auto wide = [&](const std::string& name) { return common::FromUtf8(dir / name); };
  const std::u16string file = wide("a.msi"), copy = wide("b.msi"), moved = wide("c.msi");
  win::HANDLE handle = win::CreateFileW(file.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, win::FILE_SHARE_READ,
                                        nullptr, win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ASSERT_NE(handle, win::INVALID_HANDLE_VALUE);
  // A newly created file must leave no stale code behind: the create path has to clear the last
  // error itself.
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  win::DWORD written = 0;
  EXPECT_TRUE(win::WriteFile(handle, "package", 7, &written, nullptr));
  EXPECT_EQ(written, 7u);
  win::CloseHandle(handle);
  // Opening the same name again with CREATE_ALWAYS succeeds, but it truncates the file and flags
  // the earlier file through ERROR_ALREADY_EXISTS.
  handle = win::CreateFileW(file.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  win::CloseHandle(handle);
  // The second create emptied the file, so its seven bytes are written back before the copy checks
  // read them.
  test_support::WriteFile(dir / "a.msi", "package");

  EXPECT_TRUE(win::CopyFileW(file.c_str(), copy.c_str(), win::TRUE));
  // With the fail-if-exists flag set, a second copy onto b.msi fails with ERROR_FILE_EXISTS.
  // MoveFileW below reports an existing target as ERROR_ALREADY_EXISTS instead.
  EXPECT_FALSE(win::CopyFileW(file.c_str(), copy.c_str(), win::TRUE));
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
  EXPECT_FALSE(win::CopyFileW(file.c_str(), file.c_str(), win::FALSE));  // never truncates its own source
  // The failed self-copy must leave the source's content as it was.
  EXPECT_EQ(test_support::ReadFile(dir / "a.msi"), "package");
  EXPECT_FALSE(win::MoveFileW(file.c_str(), copy.c_str()));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  // Moving b.msi to the free name c.msi succeeds and carries the content along, leaving a.msi and
  // c.msi.
  EXPECT_TRUE(win::MoveFileW(copy.c_str(), moved.c_str()));
  EXPECT_EQ(test_support::ReadFile(dir / "c.msi"), "package");

  struct Missing {
    std::string name;
    win::DWORD error;
  };
  // A missing file in an existing directory gives ERROR_FILE_NOT_FOUND, and a missing parent
  // directory gives ERROR_PATH_NOT_FOUND. CreateFileW and DeleteFileW must both report the same
  // code for each.
  for (const Missing& m : {Missing{"none.msi", win::ERROR_FILE_NOT_FOUND}, Missing{"no/dir/x.msi", win::ERROR_PATH_NOT_FOUND}}) {
    const std::u16string path = wide(m.name);
    EXPECT_EQ(win::CreateFileW(path.c_str(), win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), m.error) << m.name;
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(win::DeleteFileW(path.c_str()));
    EXPECT_EQ(win::GetLastError(), m.error);
  }
  // The temporary directory's attributes must equal FILE_ATTRIBUTE_DIRECTORY exactly, with no
  // other bit set.
  EXPECT_EQ(win::GetFileAttributesW(common::FromUtf8(dir.path()).c_str()), win::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(win::DeleteFileW(moved.c_str()));
  const std::u16string sub = wide("sub");
  EXPECT_TRUE(win::CreateDirectoryW(sub.c_str(), nullptr));
  // Creating a directory that already exists fails with the same ERROR_ALREADY_EXISTS code as the
  // move onto an existing file.
  EXPECT_FALSE(win::CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(win::RemoveDirectoryW(sub.c_str()));
}

TEST(Files, TempAndLongPaths) {
  test_support::TempDir dir;
  // GetTempPathW takes its answer from TMPDIR, which points at this test's own directory.
  test_support::ScopedEnv tmp("TMPDIR", dir.path());
  char16_t buffer[win::MAX_PATH];
  const win::DWORD length = win::GetTempPathW(win::MAX_PATH, buffer);
  EXPECT_EQ(common::ToUtf8(buffer), dir.path() + "/");
  // The returned length counts the trailing slash but not the terminator: for a directory "/tmp/x"
  // it writes "/tmp/x/" and returns 7.
  EXPECT_EQ(length, dir.path().size() + 1);
  // A buffer of 2 is too small, so the call instead returns the size needed including the
  // terminator, one more than the length written before (8 in the example above).
  EXPECT_EQ(win::GetTempPathW(2, buffer), length + 1);
  const std::u16string given = common::FromUtf8(dir.path() + "/./");
  // An existing path comes back unchanged, "./" included, and the return value is its length
  // without the terminator.
  EXPECT_EQ(win::GetLongPathNameW(given.c_str(), buffer, win::MAX_PATH), given.size());
  EXPECT_EQ(std::u16string(buffer), given);
  const std::u16string missing = common::FromUtf8(dir / "missing");
  // A path that does not exist yields 0 and ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(win::GetLongPathNameW(missing.c_str(), buffer, win::MAX_PATH), 0u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  win::LPWSTR file_part = nullptr;
  // The "a/.." step is removed from the text, and file_part is set to the last component of the
  // result.
  EXPECT_GT(win::GetFullPathNameW(u"/tmp/a/../b/c.msi", win::MAX_PATH, buffer, &file_part), 0u);
  EXPECT_EQ(std::u16string(buffer), u"/tmp/b/c.msi");
  EXPECT_EQ(std::u16string(file_part), u"c.msi");
}

}  // namespace
