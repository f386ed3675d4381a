// The machine's registry keys and values, with the 32-bit and 64-bit views.
#include <gtest/gtest.h>

#include "registry/keys.h"
#include "tests/support/test_support.h"
#include "win/errors.h"

namespace {

using namespace winhost::registry;

// Each test has its own root. With amd64 and WOW64 set, the default view behaves as the 32-bit
// one, as the view test below checks.
class Keys : public ::testing::Test {
 protected:
  test_support::TempDir root_;
  test_support::ScopedEnv env_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv arch_{"WINHOST_ARCH", "amd64"};
  test_support::ScopedEnv wow_{"WINHOST_WOW64", "1"};
};

TEST_F(Keys, ValuesRoundTripWithTheirTypes) {
  // The values cover a tab inside a string, an expandable string, a multi-string holding an
  // embedded NUL (length 3 set explicitly), the largest DWORD 4294967295, and bytes with the high
  // bit set.
  const Value values[] = {Value::String(u"text with\ttab"), Value::String(u"%TEMP%\\x", REG_EXPAND_SZ),
                          Value::String(std::u16string(u"a\0b", 3), REG_MULTI_SZ), Value::Dword(4294967295u),
                          Value::Binary({0, 1, 0xfe, 0xff})};
  for (const Value& value : values) {
    ASSERT_EQ(SetValue(Root::LocalMachine, u"Software\\Tessaly", u"v", value), 0u);
    Value back;
    // The key path and value name are given in a different letter case from SetValue, so lookups
    // must ignore case.
    ASSERT_EQ(GetValue(Root::LocalMachine, u"SOFTWARE\\tessaly", u"V", &back), 0u);
    EXPECT_EQ(back.type, value.type);
    EXPECT_EQ(back.text, value.text);
    EXPECT_EQ(back.number, value.number);
    EXPECT_EQ(back.bytes, value.bytes);
  }
}

TEST_F(Keys, DefaultValueMissingThingsAndDeletion) {
  // An empty value name addresses the key's default value; writing it also creates the missing
  // keys above it.
  ASSERT_EQ(SetValue(Root::CurrentUser, u"Software\\A\\B", u"", Value::String(u"default")), 0u);
  Value value;
  EXPECT_EQ(GetValue(Root::CurrentUser, u"Software\\A\\B", u"", &value), 0u);
  EXPECT_EQ(value.text, u"default");
  EXPECT_TRUE(KeyExists(Root::CurrentUser, u"Software\\A"));  // parents exist too
  EXPECT_EQ(GetValue(Root::CurrentUser, u"Software\\A\\B", u"other", &value), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetValue(Root::CurrentUser, u"Software\\Missing", u"", &value), win::ERROR_FILE_NOT_FOUND);
  // The same path under LocalMachine is not found: each root keeps its own keys.
  EXPECT_EQ(GetValue(Root::LocalMachine, u"Software\\A\\B", u"", &value), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SubKeys(Root::CurrentUser, u"Software\\A"), std::vector<std::u16string>{u"B"});
  EXPECT_EQ(DeleteValue(Root::CurrentUser, u"Software\\A\\B", u""), 0u);
  // A second delete of the same value reports not found instead of succeeding again.
  EXPECT_EQ(DeleteValue(Root::CurrentUser, u"Software\\A\\B", u""), win::ERROR_FILE_NOT_FOUND);
  // Deleting by a lower-case path removes the key and its subkey B but leaves its parent Software.
  EXPECT_EQ(DeleteKey(Root::CurrentUser, u"software\\a"), 0u);
  EXPECT_FALSE(KeyExists(Root::CurrentUser, u"Software\\A\\B"));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, u"Software"));
}

TEST_F(Keys, ThirtyTwoBitProcessesSeeTheirOwnSoftwareKey) {
  ASSERT_EQ(SetValue(Root::LocalMachine, u"Software\\Classes\\CLSID\\{X}", u"", Value::String(u"32")), 0u);
  // One path written twice, once through the default view and once through Bits64, stores two
  // separate values.
  ASSERT_EQ(SetValue(Root::LocalMachine, u"Software\\Classes\\CLSID\\{X}", u"", Value::String(u"64"), View::Bits64), 0u);
  struct Case {
    View view;
    std::u16string expected;
  } cases[] = {{View::Default, u"32"}, {View::Bits32, u"32"}, {View::Bits64, u"64"}};
  for (const Case& c : cases) {
    Value value;
    ASSERT_EQ(GetValue(Root::LocalMachine, u"Software\\Classes\\CLSID\\{X}", u"", &value, c.view), 0u);
    EXPECT_EQ(value.text, c.expected);
  }
  // StoredKey drops the leading, trailing and doubled backslashes and adds WOW6432Node after
  // Software, but only for LocalMachine Software in the 32-bit view; System and CurrentUser keys
  // stay as they are.
  EXPECT_EQ(StoredKey(Root::LocalMachine, u"\\Software\\\\Classes\\", View::Bits32), u"Software\\WOW6432Node\\Classes");
  EXPECT_EQ(StoredKey(Root::LocalMachine, u"System\\X", View::Bits32), u"System\\X");
  EXPECT_EQ(StoredKey(Root::CurrentUser, u"Software\\X", View::Bits32), u"Software\\X");
  // With the x86 architecture there is no 64-bit view, so Software is not redirected.
  test_support::ScopedEnv x86{"WINHOST_ARCH", "x86"};
  EXPECT_EQ(StoredKey(Root::LocalMachine, u"Software\\X", View::Bits32), u"Software\\X");
}

}  // namespace
