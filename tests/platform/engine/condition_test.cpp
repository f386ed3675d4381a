// The condition language against tables of cases in the spirit of the
// platform's own documentation examples.
#include <gtest/gtest.h>

#include <map>

#include "common/text.h"
#include "engine/condition.h"

namespace {

using winhost::engine::ConditionResult;

class FakeSession : public winhost::engine::ConditionContext {
 public:
  std::u16string Property(std::u16string_view name) const override { return Find(properties, name); }
  std::u16string Environment(std::u16string_view name) const override { return Find(environment, name); }
  std::optional<int> ComponentState(std::u16string_view name, bool installed) const override {
    if (name != u"Core") return std::nullopt;
    return installed ? 2 : 3;
  }
  std::optional<int> FeatureState(std::u16string_view name, bool installed) const override {
    if (name != u"Main") return std::nullopt;
    return installed ? 3 : 2;
  }

  std::map<std::u16string, std::u16string, std::less<>> properties{
      {u"VersionNT", u"1000"}, {u"Name", u"Tessaly"}, {u"Zero", u"0"},         {u"Neg", u"-5"},
      {u"Bits", u"196612"},    {u"Path", u"C:\\Program Files\\X"}, {u"Empty2", u""}, {u"Text", u"abc"},
      // Integers however many leading zeros they carry; text that only looks
      // like one.
      {u"Padded", u"00000000000000000042"}, {u"NegPadded", u"-000000000000007"}, {u"Nine", u"9"}, {u"Ten", u"10"},
      {u"Max", u"2147483647"}, {u"Min", u"-2147483648"}, {u"Big", u"2147483648"}, {u"Small", u"-2147483649"},
      {u"Huge", u"000000000099999999999"}, {u"Plus", u"+5"}, {u"Spaced", u" 5"}, {u"Minus", u"-"},
      {u"Mask", u"65540"},
  };
  std::map<std::u16string, std::u16string, std::less<>> environment{{u"HOMEDRIVE", u"C:"}};

 private:
  static std::u16string Find(const std::map<std::u16string, std::u16string, std::less<>>& map,
                             std::u16string_view name) {
    const auto it = map.find(name);
    return it == map.end() ? u"" : it->second;
  }
};

struct Case {
  const char* condition;
  ConditionResult expected;
};

constexpr auto T = ConditionResult::True;
constexpr auto F = ConditionResult::False;
constexpr auto E = ConditionResult::Error;

const Case kCases[] = {
    // Empty conditions and single values.
    {"", T}, {"   ", T}, {"1", T}, {"0", F}, {"-1", T},
    {"Name", T}, {"Undefined", F}, {"Zero", T},  // a property set to "0" is set
    {"NOT Undefined", T}, {"NOT Name", F}, {"not Name", F},
    {"\"\"", F}, {"\"x\"", T},
    // Integer comparisons, also of properties that hold integers.
    {"VersionNT>=600", T}, {"VersionNT < 600", F}, {"VersionNT = 1000", T}, {"VersionNT<>1000", F},
    {"Neg < 0", T}, {"Neg = -5", T}, {"Undefined >= 600", F}, {"Undefined <> 600", T},
    {"Text = 5", F}, {"Text <> 5", T},
    // String comparisons, case-sensitive unless ~.
    {"Name = \"Tessaly\"", T}, {"Name = \"tessaly\"", F}, {"Name ~= \"TESSALY\"", T},
    {"Name <> \"Tessaly\"", F}, {"Name ~<> \"tessaly\"", F}, {"Undefined = \"\"", T},
    {"Empty2 = \"\"", T}, {"Name > \"A\"", T}, {"Name < \"A\"", F}, {"VersionNT = \"1000\"", T},
    {"\"abc\" < \"abd\"", T},
    // Substring operators on strings.
    {"Path >< \"Program\"", T}, {"Path >< \"program\"", F}, {"Path ~>< \"program\"", T},
    {"Path << \"C:\\\"", T}, {"Path >> \"X\"", T}, {"Path >> \"Y\"", F}, {"Name ~<< \"tes\"", T},
    // Bit operators on integers: 196612 = 0x00030004.
    {"Bits >< 4", T}, {"Bits >< 8", F}, {"Bits << 3", T}, {"Bits << 4", F}, {"Bits >> 4", T}, {"Bits >> 3", F},
    // A value of digits is an integer, whatever its leading zeros, while it
    // fits in 32 bits; otherwise it is text.
    {"Padded = 42", T}, {"Padded = 000042", T}, {"0042 = 42", T}, {"Padded > Nine", T}, {"Ten > Nine", T},
    {"Padded = \"42\"", F}, {"NegPadded = -7", T}, {"NegPadded < -6", T}, {"Max = 2147483647", T},
    {"Min = -2147483648", T}, {"Min < Max", T}, {"Big > 0", F}, {"Big < 0", F}, {"Big <> 0", T},
    {"Big = \"2147483648\"", T}, {"Small < 0", F}, {"Small = \"-2147483649\"", T}, {"Huge > 0", F},
    {"Huge >< \"999\"", T}, {"Plus = 5", F}, {"Plus <> 5", T}, {"Plus = \"+5\"", T}, {"Spaced = 5", F},
    {"Minus = 0", F}, {"Minus = \"-\"", T},
    // The substring operators on two integers work on the numbers: >< is a
    // bitwise AND, << the high 16 bits, >> the low 16 bits; ~ changes nothing.
    // 65540 = 0x00010004; -5 = 0xFFFFFFFB.
    {"Ten >< 2", T}, {"Ten >< 1", F}, {"Padded >< 2", T}, {"Padded >> 42", T}, {"Padded << 0", T},
    {"Bits >< Mask", T}, {"Mask << 1", T}, {"Mask >> 4", T}, {"Mask >> 65540", F}, {"Neg >< 1", T},
    {"Neg << 65535", T}, {"Neg >> 65531", T}, {"Bits ~>< 4", T}, {"Bits ~<< 3", T},
    {"Bits ~>> 4", T}, {"Bits ~>> 3", F}, {"0 >< 0", F}, {"-1 >< -1", T}, {"65536 << 1", T},
    // On text they stay the string tests, also when the text holds digits.
    {"Ten >< \"1\"", T}, {"Ten << \"1\"", T}, {"Ten >> \"0\"", T}, {"Big >> \"48\"", T},
    {"Text >< 1", F}, {"Text << 1", F},
    // Logical operators and their precedence: NOT, AND, OR, XOR, EQV, IMP.
    {"1 AND 0", F}, {"1 OR 0", T}, {"1 XOR 1", F}, {"1 XOR 0", T}, {"0 EQV 0", T}, {"1 EQV 0", F},
    {"0 IMP 0", T}, {"1 IMP 0", F}, {"1 OR 1 AND 0", T}, {"(1 OR 1) AND 0", F}, {"NOT 1 AND 0", F},
    {"NOT (1 AND 0)", T}, {"1 OR 0 XOR 1", F}, {"0 IMP 1 EQV 0", T}, {"1 IMP 0 EQV 0", T},
    {"NOT NOT Name", T}, {"NOT Name = \"x\"", T},
    // Environment variables, component and feature states.
    {"%HOMEDRIVE = \"C:\"", T}, {"%NOTSET", F}, {"$Core = 3", T}, {"?Core = 2", T}, {"&Main = 2", T},
    {"!Main = 3", T}, {"$Missing = -1", T}, {"$Core = 3 AND ?Core <> 3", T},
    // Conditions of the download package.
    {"(VersionNT>=600) AND (NOT JSCRIPT_CLASS_X86) AND (JSCRIPT_DLL_X86<>\"\") AND (REGSVR_X86<>\"\")", F},
    {"DOWNLOADNAME<>\"\"", F}, {"REMOVE<>\"ALL\"", T},
    // Conditions that do not parse.
    {"(", E}, {"(1", E}, {"1)", E}, {"AND", E}, {"1 AND", E}, {"\"open", E}, {"Name =", E}, {"= 1", E},
    {"~ Name", E}, {"Name ~ \"x\"", E}, {"#", E}, {"$", E}, {"1 1", E}, {"Name Name", E},
    {"99999999999", E}, {"12abc", E}, {"NOT", E},
};

TEST(Condition, TableOfCases) {
  FakeSession session;
  for (const Case& c : kCases) {
    const auto outcome = winhost::engine::EvaluateCondition(common::FromUtf8(c.condition), session);
    EXPECT_EQ(outcome.result, c.expected) << "condition: " << c.condition << " error: " << common::ToUtf8(outcome.error);
    if (c.expected == E) {
      EXPECT_FALSE(outcome.error.empty()) << c.condition;
    }
  }
}

TEST(Condition, DeepNestingIsAnErrorNotACrash) {
  FakeSession session;
  const std::u16string deep = std::u16string(100000, u'(') + u"1" + std::u16string(100000, u')');
  EXPECT_EQ(winhost::engine::EvaluateCondition(deep, session).result, E);
  std::u16string nots;
  for (int i = 0; i < 50000; ++i) nots += u"NOT ";
  EXPECT_EQ(winhost::engine::EvaluateCondition(nots + u"1", session).result, E);
  EXPECT_EQ(winhost::engine::EvaluateCondition(u"((((1))))", session).result, T);
}

TEST(Condition, ErrorSaysWhere) {
  FakeSession session;
  const auto outcome = winhost::engine::EvaluateCondition(u"Name = \"x\" AND (1", session);
  EXPECT_EQ(outcome.result, E);
  EXPECT_NE(outcome.error.find(u"')'"), std::u16string::npos) << common::ToUtf8(outcome.error);
}

}  // namespace
