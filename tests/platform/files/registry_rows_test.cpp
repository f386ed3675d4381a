// Registry table rows to registry operations: roots by scope, value types
// by prefix, key-only rows, and rows that must be refused.
#include "files/registry_rows.h"

#include <gtest/gtest.h>

namespace {

using winhost::files::OperationOf;
using winhost::files::ParseRegistryValue;
using winhost::files::RegistryOperation;
using winhost::files::RegistryRow;
namespace registry = winhost::registry;

// The prefix of the text picks the type. For example, #-1 wraps to 0xffffffff, and #xABC, with an
// odd digit count, gets a leading zero nibble to give 0a bc. A leading [~] yields only the strings
// after it, and every multi-string ends in a null.
TEST(ParseRegistryValue, TypesByPrefix) {
  struct Case {
    std::u16string text;
    registry::Value expected;
  } cases[] = {
      {u"plain", registry::Value::String(u"plain")},
      {u"##starts with hash", registry::Value::String(u"#starts with hash")},
      {u"#42", registry::Value::Dword(42)},
      {u"#+7", registry::Value::Dword(7)},
      {u"#-1", registry::Value::Dword(0xffffffffu)},
      {u"#x00ff10", registry::Value::Binary({0x00, 0xff, 0x10})},
      {u"#xABC", registry::Value::Binary({0x0a, 0xbc})},
      {u"#%%PATH%;x", registry::Value::String(u"%PATH%;x", registry::REG_EXPAND_SZ)},
      {u"one[~]two", registry::Value::String(std::u16string(u"one\0two\0", 8), registry::REG_MULTI_SZ)},
      {u"[~]appended", registry::Value::String(std::u16string(u"appended\0", 9), registry::REG_MULTI_SZ)},
      {std::u16string(u"a\0b", 3), registry::Value::String(std::u16string(u"a\0b\0", 4), registry::REG_MULTI_SZ)},
      {u"", registry::Value::String(u"")},
  };
  // The message narrows each char16_t to char, which is enough to identify these ASCII cases.
  for (const auto& c : cases) {
    const auto value = ParseRegistryValue(c.text);
    ASSERT_TRUE(value) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(value->type, c.expected.type);
    EXPECT_EQ(value->text, c.expected.text);
    EXPECT_EQ(value->number, c.expected.number);
    EXPECT_EQ(value->bytes, c.expected.bytes);
  }
  // Refused: a bare #, junk after the digits, a number above 32 bits, and non-hex digits after #x.
  // Only the length is printed, since UTF-16 text does not stream.
  for (const char16_t* bad : {u"#", u"#12x", u"#99999999999", u"#xZZ", u"#x0g"})
    EXPECT_FALSE(ParseRegistryValue(bad)) << std::u16string(bad).size();
}

// Root -1 follows the install scope. Root 0 places the key under Software\\Classes in the scope's
// hive. Roots 1 and 2 pick a fixed hive whatever the scope, and 4 with per-machine scope gives
// LocalMachine.
TEST(OperationOf, RootsFollowTheScope) {
  struct Case {
    int root;
    bool per_machine;
    registry::Root hive;
    const char16_t* key;
  } cases[] = {
      {-1, true, registry::Root::LocalMachine, u"Software\\P"}, {-1, false, registry::Root::CurrentUser, u"Software\\P"},
      {4, true, registry::Root::LocalMachine, u"Software\\P"},  {1, true, registry::Root::CurrentUser, u"Software\\P"},
      {2, false, registry::Root::LocalMachine, u"Software\\P"},
      {0, true, registry::Root::LocalMachine, u"Software\\Classes\\Software\\P"},
      {0, false, registry::Root::CurrentUser, u"Software\\Classes\\Software\\P"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Every row is a named value with text v, so each case must give SetValue and only the hive
    // and key differ.
    const auto operation = OperationOf({c.root, u"Software\\P", u"N", u"v", false}, c.per_machine, &error);
    ASSERT_TRUE(operation) << error;
    EXPECT_EQ(operation->location.root, c.hive) << c.root;
    EXPECT_EQ(operation->location.key, c.key) << c.root;
    EXPECT_EQ(operation->kind, RegistryOperation::SetValue);
  }
  std::string error;
  // Root 3 is refused, and the error message contains the number 3.
  EXPECT_FALSE(OperationOf({3, u"S-1-5-18\\Software", u"N", u"v", false}, true, &error));
  EXPECT_NE(error.find("3"), std::string::npos);
  // A supported root still fails when the value text does not parse.
  EXPECT_FALSE(OperationOf({2, u"Software\\P", u"N", u"#bad", false}, true, &error));
}

// With the key-only flag and an empty value, the name alone chooses between creating the key,
// creating it with deletion on removal, or only deleting it on removal. None of these keeps a
// value name.
TEST(OperationOf, KeyOnlyRows) {
  struct Case {
    const char16_t* name;
    RegistryOperation::Kind kind;
    bool delete_on_removal;
  } cases[] = {
      {u"", RegistryOperation::CreateKey, false},
      {u"+", RegistryOperation::CreateKey, false},
      {u"*", RegistryOperation::CreateKey, true},
      {u"-", RegistryOperation::DeleteKeyOnRemoval, true},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto operation = OperationOf({2, u"Software\\P", c.name, u"", true}, true, &error);
    ASSERT_TRUE(operation) << error;
    EXPECT_EQ(operation->kind, c.kind);
    EXPECT_EQ(operation->delete_key_on_removal, c.delete_on_removal);
    EXPECT_TRUE(operation->location.name.empty());
  }
  // "+" with a value is a value named "+", not a key row.
  std::string error;
  EXPECT_EQ(OperationOf({2, u"Software\\P", u"+", u"v", false}, true, &error)->kind, RegistryOperation::SetValue);
}

}  // namespace
