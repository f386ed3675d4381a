// Formatted text against tables of cases after the platform's documented
// examples.
#include <gtest/gtest.h>

#include <map>

#include "common/text.h"
#include "engine/format.h"
#include "msi/record.h"

namespace {

using winhost::engine::FormatTarget;

class FakeSession : public winhost::engine::FormatContext {
 public:
  std::u16string Property(std::u16string_view name) const override {
    const auto it = properties.find(name);
    return it == properties.end() ? u"" : it->second;
  }
  std::u16string Environment(std::u16string_view name) const override {
    return name == u"USERPROFILE" ? u"C:\\Users\\ann" : u"";
  }
  std::optional<std::u16string> FilePath(std::u16string_view key) const override {
    if (key == u"readme") return u"C:\\Tessaly\\readme.txt";
    return std::nullopt;
  }
  std::optional<std::u16string> ComponentFolder(std::u16string_view key) const override {
    if (key == u"Core") return u"C:\\Tessaly\\";
    return std::nullopt;
  }
  std::map<std::u16string, std::u16string, std::less<>> properties{
      {u"ProductName", u"Tessaly 2.0"}, {u"Wizard", u"Setup Wizard"}, {u"Pointer", u"ProductName"},
      {u"Bracketed", u"[ProductName]"}};
};

struct Case {
  const char* text;
  const char* display;
  const char* log;
};

const Case kCases[] = {
    {"plain", "plain", "plain"},
    {"[ProductName] [Wizard]", "Tessaly 2.0 Setup Wizard", "Tessaly 2.0 Setup Wizard"},
    {"[Undefined]x", "x", "x"},
    {"[[Pointer]]", "Tessaly 2.0", "Tessaly 2.0"},
    {"[[Undefined]]x", "x", "x"},  // an indirection to no name at all
    {"[[[Undefined]]]", "", ""},
    {"[Bracketed]", "[ProductName]", "[ProductName]"},  // values are not formatted again
    {"[1] and [2]", "one and 2", "one and 2"},
    {"[7]", "", ""},  // a field beyond the record is empty
    {"[%USERPROFILE]\\x", "C:\\Users\\ann\\x", "C:\\Users\\ann\\x"},
    {"[\\[]1[\\]]", "[1]", "[1]"},
    {"a[\\\\]b", "a\\b", "a\\b"},
    {"[#readme]", "C:\\Tessaly\\readme.txt", "C:\\Tessaly\\readme.txt"},
    {"[#nofile]|", "|", "|"},
    {"[$Core]bin", "C:\\Tessaly\\bin", "C:\\Tessaly\\bin"},
    {"{[2]}{, [3]}{, [4]}", "2", "2"},
    {"{Name: [Undefined]}", "", ""},
    {"{Name: [ProductName]}", "Name: Tessaly 2.0", "Name: Tessaly 2.0"},
    {"{no refs}", "{no refs}", "{no refs}"},
    {"{{Error [2]. }}Text", "Text", "Error 2. Text"},
    {"{\\VerdanaBold13}[ProductName]", "{\\VerdanaBold13}Tessaly 2.0", "Tessaly 2.0"},
    {"{&DlgFontBold8}Title", "{&DlgFontBold8}Title", "Title"},
    {"unclosed [ProductName", "unclosed [ProductName", "unclosed [ProductName"},
    {"[]", "[]", "[]"},
    {"unclosed {group", "unclosed {group", "unclosed {group"},
    {"Time remaining: {[Undefined] minutes }{[2] seconds}", "Time remaining: 2 seconds",
     "Time remaining: 2 seconds"},
    // An escape is its first character; the rest up to the closing bracket
    // is dropped.  Unclosed, it stays as it stands.
    {"[\\[]Bracket Text[\\]]", "[Bracket Text]", "[Bracket Text]"},
    {"a[\\bcd]e", "abe", "abe"},
    {"[\\]]", "]", "]"},
    {"[\\{more text]x", "{x", "{x"},
    {"[\\[ProductName]]", "[]", "[]"},
    {"[\\]", "[\\]", "[\\]"},
    {"x[\\", "x[\\", "x[\\"},
    {"[\\~]", "~", "~"},
    // A group goes as a whole when any reference in it is empty or missing,
    // and keeps its braces when it holds no reference at all.
    {"{[ProductName] [Undefined]}", "", ""},
    {"{[Undefined] [ProductName]}", "", ""},
    {"{[ProductName] by [Wizard]}", "Tessaly 2.0 by Setup Wizard", "Tessaly 2.0 by Setup Wizard"},
    {"{[1], [3]}", "", ""},
    {"{[1], [2]}", "one, 2", "one, 2"},
    {"a{[\\[]}b", "a{[}b", "a{[}b"},
    {"{[Undefined]}{[ProductName]}", "Tessaly 2.0", "Tessaly 2.0"},
    // Nested groups: an inner group is part of the outer one's text and its
    // references are the outer group's too.
    {"{a{b[ProductName]c}d}", "abTessaly 2.0cd", "abTessaly 2.0cd"},
    {"{a{b[Undefined]c}d}", "", ""},
    {"{a{b}c}", "{a{b}c}", "{a{b}c}"},
    {"{a{b}[ProductName]}", "a{b}Tessaly 2.0", "a{b}Tessaly 2.0"},
    {"{[ProductName]{ [Undefined]}}", "", ""},
    {"x{a{[Wizard]}}y", "xaSetup Wizardy", "xaSetup Wizardy"},
};

TEST(Format, TableOfCases) {
  FakeSession session;
  winhost::msi::Record record(3);
  record.SetText(1, u"one");
  record.SetInteger(2, 2);
  for (const Case& c : kCases) {
    const std::u16string text = common::FromUtf8(c.text);
    EXPECT_EQ(common::ToUtf8(winhost::engine::FormatText(text, &session, &record, FormatTarget::Display)), c.display)
        << "text: " << c.text;
    EXPECT_EQ(common::ToUtf8(winhost::engine::FormatText(text, &session, &record, FormatTarget::Log)), c.log)
        << "text: " << c.text;
  }
}

TEST(Format, NullCharacter) {
  const std::u16string out = winhost::engine::FormatText(u"a[~]b", nullptr, nullptr);
  EXPECT_EQ(out, std::u16string(u"a\0b", 3));
}

TEST(Format, RecordWithoutTemplateListsItsFields) {
  winhost::msi::Record record(3);
  record.SetInteger(1, 2205);
  record.SetText(3, u"ActionText");
  EXPECT_EQ(winhost::engine::FormatRecord(record, nullptr), u"1: 2205 2:  3: ActionText ");
  record.SetText(0, u"Error [1]: [3]");
  EXPECT_EQ(winhost::engine::FormatRecord(record, nullptr), u"Error 2205: ActionText");
}

TEST(Format, DeepNestingStaysBounded) {
  // Past 64 levels the inner text is kept as it stands; a session that
  // answers each name with itself then gives that text back.
  class Echo : public winhost::engine::FormatContext {
   public:
    std::u16string Property(std::u16string_view name) const override { return std::u16string(name); }
    std::u16string Environment(std::u16string_view) const override { return {}; }
  } echo;
  const auto nest = [](int n) { return std::u16string(n, u'[') + u"x" + std::u16string(n, u']'); };
  EXPECT_EQ(winhost::engine::FormatText(nest(100), &echo, nullptr), nest(36));
  EXPECT_EQ(winhost::engine::FormatText(nest(50000), nullptr, nullptr), u"");
}

}  // namespace
