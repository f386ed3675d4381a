// The executable's own resources, compiled from test_resources.rc, read
// through the platform's resource functions.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "win/kernel.h"

namespace {

using test_support::ReadFile;

std::string Bytes(win::HMODULE module, win::WORD id, win::LPCWSTR type = win::RT_RCDATA) {
  const win::HRSRC found = win::FindResourceW(module, win::MAKEINTRESOURCEW(id), type);
  if (!found) return "<missing " + std::to_string(win::GetLastError()) + ">";
  const win::HGLOBAL loaded = win::LoadResource(module, found);
  const auto* data = static_cast<const char*>(win::LockResource(loaded));
  return std::string(data ? data : "", win::SizeofResource(module, found));
}

TEST(Resources, DataResourcesHoldTheirBytesExactly) {
  const std::string source = test_support::SourceDir() + "/tests/platform/resources/";
  const std::string large = test_support::BuildDir() + "/tests/platform/resources/generated/large.bin";
  struct Case {
    win::WORD id;
    win::LPCWSTR type;
    std::string expected;
  };
  const Case cases[] = {
      {1000, win::RT_RCDATA, ReadFile(source + "bytes.bin")},
      {1001, win::RT_RCDATA, ""},
      {1002, win::RT_RCDATA, "neutral"},  // the neutral one is preferred over 0x1009
      {1003, win::RT_RCDATA, ReadFile(large)},
      {24, win::RT_MANIFEST, ReadFile(source + "bytes.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Bytes(nullptr, c.id, c.type), c.expected);
    EXPECT_EQ(Bytes(win::GetModuleHandleW(nullptr), c.id, c.type), c.expected);
  }
  EXPECT_EQ(ReadFile(large).size(), 3000000u);
}

TEST(Resources, LanguagesAreKeptApart) {
  const auto find = [](win::WORD language) {
    return win::FindResourceExW(nullptr, win::RT_RCDATA, win::MAKEINTRESOURCEW(1002), language);
  };
  const win::HRSRC canadian = find(0x1009);
  ASSERT_NE(canadian, nullptr);
  EXPECT_EQ(win::SizeofResource(nullptr, canadian), 8u);
  EXPECT_EQ(std::string(static_cast<const char*>(win::LockResource(win::LoadResource(nullptr, canadian))), 8),
            std::string("abCD\x05\x06\x07\x08", 8));
  EXPECT_EQ(win::SizeofResource(nullptr, find(0)), 7u);  // neutral first
  EXPECT_EQ(find(0x0409), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST(Resources, MissingResourcesSayWhatIsMissing) {
  struct Case {
    win::LPCWSTR name;
    win::LPCWSTR type;
    win::DWORD error;
  };
  const Case cases[] = {
      {win::MAKEINTRESOURCEW(999), win::RT_RCDATA, win::ERROR_RESOURCE_NAME_NOT_FOUND},
      {win::MAKEINTRESOURCEW(1000), win::RT_VERSION, win::ERROR_RESOURCE_TYPE_NOT_FOUND},  // VERSIONINFO is left out
      {u"NAMED", win::RT_RCDATA, win::ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    win::SetLastError(0);
    EXPECT_EQ(win::FindResourceW(nullptr, c.name, c.type), nullptr);
    EXPECT_EQ(win::GetLastError(), c.error);
  }
  EXPECT_NE(win::FindResourceW(nullptr, u"#1000", win::RT_RCDATA), nullptr);
  // libwinhost itself carries no resources.
  EXPECT_EQ(win::LoadResource(nullptr, nullptr), nullptr);
}

TEST(Resources, StringsLoadCutAndByPointer) {
  struct Case {
    win::UINT id;
    int size;
    std::u16string expected;
    int result;
  };
  const Case cases[] = {
      {1003, 2048, u"Setup %1", 8},
      {1005, 2048, u"The folder '%1' doesn't exist.  Do you want to create it?", 57},
      {1013, 2048, u"Say \"hi\"\nand\tgo \\ here", 22},
      {1020, 2048, u"Grüße \u263A", 7},
      {16, 2048, u"first of block 2", 16},
      {1003, 4, u"Set", 3},
      {1003, 1, u"", 0},
      {1004, 2048, u"", 0},  // in a block, but not defined
      {5000, 2048, u"", 0},  // no such block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::u16string buffer(2048, u'#');
    EXPECT_EQ(win::LoadStringW(nullptr, c.id, buffer.data(), c.size), c.result);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
  const char16_t* pointer = nullptr;
  ASSERT_EQ(win::LoadStringW(nullptr, 1005, reinterpret_cast<char16_t*>(&pointer), 0), 57);
  EXPECT_EQ(std::u16string(pointer, 57), u"The folder '%1' doesn't exist.  Do you want to create it?");
}

}  // namespace
