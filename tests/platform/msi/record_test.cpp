// Records: fields, the buffer-size protocol, integers and streams.
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

// "abcd" is 4 characters. size goes in as the buffer size counting the terminator and comes back
// as the length without it. With size 4, the call returns ERROR_MORE_DATA, the buffer holds "abc"
// plus the terminator, and size says 4. With size 1, only the terminator fits.
TEST(Record, GetStringFollowsTheBufferSizeProtocol) {
  const win::MSIHANDLE record = win::MsiCreateRecord(2);
  ASSERT_NE(record, 0u);
  ASSERT_EQ(win::MsiRecordSetStringW(record, 1, u"abcd"), 0u);
  struct Case {
    win::DWORD size;
    bool with_buffer;
    win::UINT result;
    win::DWORD size_after;
    std::u16string text;  // what the buffer holds afterwards
  } cases[] = {
      {5, true, 0, 4, u"abcd"},
      {100, true, 0, 4, u"abcd"},
      {4, true, win::ERROR_MORE_DATA, 4, u"abc"},
      {1, true, win::ERROR_MORE_DATA, 4, u""},
      {0, true, win::ERROR_MORE_DATA, 4, u"zzzz"},  // nothing written into a zero-size buffer
      {0, false, 0, 4, u"zzzz"},
  };
  for (const Case& c : cases) {
    // Refilled for every case so that a call that writes nothing leaves "zzzz" visible.
    char16_t buffer[8] = u"zzzz";
    win::DWORD size = c.size;
    EXPECT_EQ(win::MsiRecordGetStringW(record, 1, c.with_buffer ? buffer : nullptr, &size), c.result) << c.size;
    EXPECT_EQ(size, c.size_after) << c.size;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
  }
  char16_t buffer[8];
  // A buffer without a size pointer is rejected outright.
  EXPECT_EQ(win::MsiRecordGetStringW(record, 1, buffer, nullptr), win::ERROR_INVALID_PARAMETER);
  win::MsiCloseHandle(record);
}

// New fields start null, and an empty string makes a field null again. Field 4 of a 3-field record
// is out of range. A null field reads as MSI_NULL_INTEGER, an integer reads back as decimal text,
// and a closed handle is refused.
TEST(Record, FieldsNullsIntegersAndBadHandles) {
  const win::MSIHANDLE record = win::MsiCreateRecord(3);
  EXPECT_TRUE(win::MsiRecordIsNull(record, 2));
  EXPECT_EQ(win::MsiRecordSetInteger(record, 2, 42), 0u);
  EXPECT_FALSE(win::MsiRecordIsNull(record, 2));
  EXPECT_EQ(win::MsiRecordGetInteger(record, 2), 42);
  EXPECT_EQ(win::MsiRecordSetStringW(record, 3, u""), 0u);
  EXPECT_TRUE(win::MsiRecordIsNull(record, 3));
  EXPECT_EQ(win::MsiRecordSetStringW(record, 4, u"x"), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win::MsiRecordSetInteger(record, 4, 1), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win::MsiRecordGetInteger(record, 1), win::MSI_NULL_INTEGER);
  char16_t buffer[16];
  win::DWORD size = 16;
  EXPECT_EQ(win::MsiRecordGetStringW(record, 2, buffer, &size), 0u);
  EXPECT_EQ(std::u16string(buffer), u"42");
  win::MsiCloseHandle(record);
  EXPECT_EQ(win::MsiRecordSetStringW(record, 1, u"x"), win::ERROR_INVALID_HANDLE);
  EXPECT_EQ(win::MsiRecordGetStringW(record, 1, buffer, &size), win::ERROR_INVALID_HANDLE);
  // Creating a record with 70000 fields is expected to fail with a zero handle.
  EXPECT_EQ(win::MsiCreateRecord(70000), 0u);
}

TEST(Record, StreamsReadBackInPieces) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "data.bin", "0123456789");
  const win::MSIHANDLE record = win::MsiCreateRecord(1);
  ASSERT_EQ(win::MsiRecordSetStreamW(record, 1, common::FromUtf8(dir / "data.bin").c_str()), 0u);
  char chunk[4];
  std::string read;
  // size is reset on every round because each call overwrites it with the count it read. With
  // 4-byte chunks the reads give 4, 4 and 2 bytes, and then a zero count ends the loop.
  for (win::DWORD size = sizeof chunk; win::MsiRecordReadStream(record, 1, chunk, &size) == 0 && size; size = sizeof chunk)
    read.append(chunk, size);
  EXPECT_EQ(read, "0123456789");
  // Pointing the field at a file that does not exist is expected to fail with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(win::MsiRecordSetStreamW(record, 1, common::FromUtf8(dir / "missing").c_str()), win::ERROR_FILE_NOT_FOUND);
  win::MsiCloseHandle(record);
}

}  // namespace
