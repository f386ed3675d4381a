// UTF-8 boundary and wide-text helpers.
#include <gtest/gtest.h>

#include "common/text.h"

namespace {

// The samples cover the empty text, accented and currency characters, and a character outside the
// basic plane, which takes a surrogate pair in UTF-16.
TEST(Text, Utf8RoundTrip) {
  const std::u16string samples[] = {u"", u"Tessaly 2.0", u"Größe €", u"\U0001F600 ok"};
  for (const auto& s : samples) EXPECT_EQ(common::FromUtf8(common::ToUtf8(s)), s);
}

TEST(Text, MalformedInputBecomesReplacement) {
  // A lone high surrogate, and below it a lone low one before a letter, each become one encoded
  // U+FFFD.
  EXPECT_EQ(common::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(common::ToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
  // Each rejected byte becomes its own replacement: two for the overlong pair, two for the
  // cut-short sequence, three for the encoded surrogate.
  EXPECT_EQ(common::FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(common::FromUtf8("a\xE2\x82"), u"a\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(common::FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

TEST(Text, CopyToTruncatesAndTerminates) {
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  // CopyTo returns the count copied, at most size minus one so the terminator fits; with size 0 it
  // writes nothing and the buffer keeps its old text.
  EXPECT_EQ(common::CopyTo(buffer, 4, u"abcdef"), 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(common::CopyTo(buffer, 0, u"abc"), 0u);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(Text, CaseInsensitiveCompare) {
  EXPECT_TRUE(common::EqualsNoCase(u"{ae3e50e8-abcd}", u"{AE3E50E8-ABCD}"));
  // The sharp s does not match its two-letter upper case, while single umlauts do match.
  EXPECT_TRUE(common::EqualsNoCase(u"größe", u"GRÖSSE") == false);
  EXPECT_TRUE(common::EqualsNoCase(u"ö", u"Ö"));
  EXPECT_FALSE(common::EqualsNoCase(u"a", u"ab"));
  EXPECT_LT(common::CompareNoCase(u"a", u"B"), 0);
}

TEST(Text, FormatAndSplit) {
  EXPECT_EQ(common::Format(u"/%s  %s", {u"?", u"Show this dialog"}), u"/?  Show this dialog");
  EXPECT_EQ(common::Format(u"DOWNLOADFILE_%u", {3u}), u"DOWNLOADFILE_3");
  // A doubled percent sign gives one, and a placeholder without an argument stays as written.
  EXPECT_EQ(common::Format(u"100%% %d %s", {-5}), u"100% -5 %s");
  // Empty fields between adjacent separators are kept, and text without a separator comes back
  // whole.
  EXPECT_EQ(common::Split(u"a;;c", u';'), (std::vector<std::u16string>{u"a", u"", u"c"}));
  EXPECT_EQ(common::Split(u"abc", u';'), (std::vector<std::u16string>{u"abc"}));
}

}  // namespace
