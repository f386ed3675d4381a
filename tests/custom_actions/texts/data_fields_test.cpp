// The custom-action data grammar and the library's message formatting.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/text.h"
#include "custom_actions/data_fields.h"

namespace {

using custom_actions::FormatText;
using custom_actions::GetDataField;
using custom_actions::OwnedText;
using custom_actions::ReadDecimal;
using custom_actions::ResultPropertyName;

// An absent text prints as "(absent)", and a present one prints quoted, so an empty field and a
// missing one can be told apart.
std::string Show(const OwnedText& text) { return text ? "\"" + common::ToUtf8(*text) + "\"" : "(absent)"; }

// An empty field is absent, not an empty string. An index past the last field gives the last
// field, and a text without the separator is one field at any index. After a trailing separator,
// the last field is empty, so indices 2 and 9 both give nothing.
TEST(DataFields, FieldsByIndex) {
  const struct {
    const char16_t* text;
    unsigned index;
    char16_t separator;
    OwnedText field;
  } cases[] = {
      {u"a;;c", 1, u';', std::nullopt},
      {u"abc", 0, u';', u"abc"},
      {u"abc", 3, u';', u"abc"},  // a text without separator is one field
      {u"a;b;c", 5, u';', u"c"},  // past the last field: the last field
      {u"a;b;c", 2, u';', u"c"},
      {u";b", 0, u';', std::nullopt},
      {u"a;b;", 2, u';', std::nullopt},
      {u"a;b;", 9, u';', std::nullopt},
      {u"", 0, u';', std::nullopt},
      {u"C:\\A\\|PARENT", 1, u'|', u"PARENT"},
      {u"x;y|z", 1, u'|', u"z"},
      {u"x;y|z", 0, u'|', u"x;y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetDataField(c.text, c.index, c.separator), c.field)
        << common::ToUtf8(c.text) << " [" << c.index << "] gave " << Show(GetDataField(c.text, c.index, c.separator));
}

TEST(DataFields, AbsentTextHasNoFields) { EXPECT_EQ(GetDataField(OwnedText(), 0, u';'), std::nullopt); }

// Index 7 still gives the whole 100000-character text, since without a separator there is only one
// field.
TEST(DataFields, LongFieldsWithoutSeparatorsComeBackWhole) {
  const std::u16string huge(100000, u'x');
  EXPECT_EQ(GetDataField(huge, 7, u';'), huge);
}

// ReadDecimal skips leading whitespace, takes one sign, and stops at the first non-digit. Without
// digits it gives 0, including a blank after the sign, as in "- 5". Values beyond the 32-bit range
// are clamped to INT_MAX or INT_MIN.
TEST(DataFields, DecimalNumbers) {
  const struct {
    OwnedText text;
    std::int32_t value;
  } cases[] = {
      {u"3", 3},          {u" 4", 4},   {u"3x", 3},          {u"x", 0},
      {u"-1", -1},        {u"+12", 12}, {u"\t 100;", 100},   {std::nullopt, 0},
      {u"", 0},           {u"- 5", 0},  {u"2147483647", INT_MAX},
      {u"99999999999999999999", INT_MAX}, {u"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << Show(c.text);
}

// A leading "@" or "@@" is stripped to give the property name. A field not starting with "@", or
// an absent one, names no property.
TEST(DataFields, ResultPropertyNames) {
  const struct {
    OwnedText field;
    OwnedText name;
  } cases[] = {
      {u"@DOWNLOADTARGET", u"DOWNLOADTARGET"},
      {u"@@DOWNLOADFILE", u"DOWNLOADFILE"},
      {u"DOWNLOADFILE", std::nullopt},
      {std::nullopt, std::nullopt},
      {u"x@Y", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ResultPropertyName(c.field), c.name) << Show(c.field);
}

// "%2" inside an insert stays as it is rather than being replaced again, and "%%" in the pattern
// gives one "%".
TEST(FormatText, InsertsAreTakenLiterally) {
  const struct {
    const char16_t* pattern;
    std::u16string expected;
  } cases[] = {
      {u"Found %1 at %2", u"Found Tessaly 2.0 at http://h/%2.msi"},
      {u"%2 then %1", u"http://h/%2.msi then Tessaly 2.0"},
      {u"100%% of %1", u"100% of Tessaly 2.0"},
      {u"plain", u"plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatText(c.pattern, {u"Tessaly 2.0", u"http://h/%2.msi"}), c.expected) << common::ToUtf8(c.pattern);
}

// An absent insert contributes nothing, and an empty pattern gives an empty text.
TEST(FormatText, AbsentInsertIsEmptyAndFailureIsEmpty) {
  EXPECT_EQ(FormatText(u"Downloading %1 from %2 to %3", {u"A", u"B", OwnedText()}), u"Downloading A from B to ");
  EXPECT_EQ(FormatText(u"", {u"A"}), u"");
}

}  // namespace
