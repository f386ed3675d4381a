// Number formatting and the decimal separator, from the user's locale
// settings in the environment.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "win/locale.h"

namespace {

using test_support::ScopedEnv;

// Expected error for the flags and info types that the calls do not accept.
constexpr win::DWORD ERROR_INVALID_FLAGS = 1004;

// Each UTF-16 unit is cut to its low byte. The comparisons stay exact because every expected
// string here is ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class NumberFormatTest : public ::testing::Test {
 protected:
  // Every case chooses its locale through the environment explicitly.
  ScopedEnv winhost_locale{"WINHOST_LOCALE", ""};
  ScopedEnv lc_all{"LC_ALL", ""};
  ScopedEnv lc_numeric{"LC_NUMERIC", ""};
  // With every other locale variable empty, LANG=C.UTF-8 is the locale the cases with an empty
  // locale format under.
  ScopedEnv lang{"LANG", "C.UTF-8"};
};

TEST_F(NumberFormatTest, FormatsWithTheUsersSettings) {
  struct Case {
    const char* locale;
    std::u16string value;
    std::u16string text;
  };
  // Values are rounded half up to two decimals: 2353.119 becomes 2,353.12, and 999.995 carries
  // into a new group as 1,000.00. "-0.001" rounds to zero and loses its sign, while "-0.5" keeps
  // it. All 22 integer digits of the long value survive, more than a double holds.
  const Case cases[] = {
      {"", u"1536.000000", u"1,536.00"},
      {"", u"2353", u"2,353.00"},
      {"", u"-2353", u"-2,353.00"},
      {"", u"2353.1", u"2,353.10"},
      {"", u"2353.111", u"2,353.11"},
      {"", u"2353.119", u"2,353.12"},
      {"", u".5", u"0.50"},
      {"", u"999.995", u"1,000.00"},
      {"", u"0.000000", u"0.00"},
      {"", u"-0.001", u"0.00"},
      {"", u"512.000000", u"512.00"},
      {"", u"1234567890123456789012.5", u"1,234,567,890,123,456,789,012.50"},
      {"de-DE", u"1536.000000", u"1.536,00"},
      {"de_DE.UTF-8", u"-0.5", u"-0,50"},
      {"hi-IN", u"12345678", u"1,23,45,678.00"},
      {"C", u"1536", u"1,536.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + Narrow(c.value));
    ScopedEnv locale("WINHOST_LOCALE", c.locale);
    char16_t buffer[64];
    // The return value counts the terminator: "1,536.00" is 8 characters, so 9.
    const win::INT written = win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, c.value.c_str(), nullptr, buffer, 64);
    EXPECT_EQ(written, static_cast<win::INT>(c.text.size() + 1));
    EXPECT_EQ(Narrow(buffer), Narrow(c.text));
  }
}

TEST_F(NumberFormatTest, RefusesBadValuesFlagsAndSmallBuffers) {
  struct Case {
    const char16_t* value;
    win::DWORD flags;
    bool with_format;
    win::INT size;
    win::DWORD error;
  };
  // Each input breaks the number syntax: a comma, a leading space, a minus that is not in front,
  // two minus signs, two points, a lone minus, nothing at all or a null pointer.
  const Case cases[] = {
      {u"23,53", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u" 0.1", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"0-", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"--", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"0..", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"-", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"", 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {nullptr, 0, false, 32, win::ERROR_INVALID_PARAMETER},
      {u"1536", 0, false, 8, win::ERROR_INSUFFICIENT_BUFFER},
      {u"1536", win::LOCALE_NOUSEROVERRIDE, true, 32, ERROR_INVALID_FLAGS},
      {u"1536", 0x10, false, 32, ERROR_INVALID_FLAGS},
  };
  char16_t pad[] = u".";
  char16_t comma[] = u",";
  // The explicit format is passed only together with LOCALE_NOUSEROVERRIDE, a combination the call
  // refuses as bad flags. A buffer of 8 cannot hold the 9 units that "1,536.00" needs.
  const win::NUMBERFMTW format{2, 1, 3, pad, comma, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? Narrow(c.value) : "null");
    // The buffer is prefilled and the last error cleared, so each expected code must come from
    // this call.
    char16_t buffer[32] = {u'?'};
    win::SetLastError(0);
    EXPECT_EQ(win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, c.flags, c.value, c.with_format ? &format : nullptr,
                                    buffer, c.size),
              0);
    EXPECT_EQ(win::GetLastError(), c.error);
  }
}

TEST_F(NumberFormatTest, SizeQueryAndExplicitFormat) {
  // A null buffer with size 0 asks for the size only: 9 for "1,536.00" and its terminator.
  EXPECT_EQ(win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, u"1536", nullptr, nullptr, 0), 9);
  char16_t decimal[] = u",";
  char16_t thousand[] = u" ";
  // One decimal, no leading zero, groups of three, "," and " " as the separators, and negative
  // order 0, which wraps negatives in parentheses.
  const win::NUMBERFMTW format{1, 0, 3, decimal, thousand, 0};
  char16_t buffer[32];
  // -1234.56 rounds to one decimal, 1234.6, is grouped as "1 234,6" and then wrapped: 9 characters
  // plus the terminator gives 10.
  EXPECT_EQ(win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, u"-1234.56", &format, buffer, 32), 10);
  EXPECT_EQ(Narrow(buffer), "(1 234,6)");
  // 0.25 rounds half up to 0.3 and, without a leading zero, prints ",3": two characters, so 3.
  EXPECT_EQ(win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, u"0.25", &format, buffer, 32), 3);
  EXPECT_EQ(Narrow(buffer), ",3");
}

TEST_F(NumberFormatTest, DecimalSeparatorFollowsTheEnvironment) {
  struct Case {
    const char* variable;
    const char* value;
    std::u16string decimal;
  };
  const Case cases[] = {
      {"LANG", "C.UTF-8", u"."},
      {"LANG", "fr_FR.UTF-8", u","},
      {"LC_NUMERIC", "de_DE", u","},
      {"LC_ALL", "en_GB.UTF-8", u"."},
      {"WINHOST_LOCALE", "de-CH", u"."},
      {"WINHOST_LOCALE", "nl-NL", u","},
      {"LANG", "xx_YY.UTF-8", u"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // LANG is set to a comma locale first. LC_ALL, LC_NUMERIC and WINHOST_LOCALE each win over it,
    // so en_GB and de-CH still give "."; when the case's variable is LANG itself, the second value
    // replaces the first.
    ScopedEnv other("LANG", "de_DE.UTF-8");  // overridden by the more specific variables
    ScopedEnv chosen(c.variable, c.value);
    char16_t buffer[4] = {};
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, buffer, 4),
              static_cast<win::INT>(c.decimal.size() + 1));
    EXPECT_EQ(Narrow(buffer), Narrow(c.decimal));
  }
}

TEST_F(NumberFormatTest, LocaleInfoSizesAndTypes) {
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, nullptr, 0), 2);
  char16_t buffer[8];
  // SGROUPING comes back as "3;0", four units with the terminator.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SGROUPING, buffer, 8), 4);
  EXPECT_EQ(Narrow(buffer), "3;0");
  // A numeric locale identifier is looked up directly, not through the environment that the
  // fixture set.
  EXPECT_EQ(win::GetLocaleInfoW(0x0407, win::LOCALE_STHOUSAND, buffer, 8), 2);
  EXPECT_EQ(Narrow(buffer), ".");
  // Three units cannot hold "3;0" and its terminator, so the call fails.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SGROUPING, buffer, 3), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  // An unknown info type fails with the flags error, and an unknown locale identifier with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, 0x7777, buffer, 8), 0);
  EXPECT_EQ(win::GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(win::GetLocaleInfoW(0x0C0C0C, win::LOCALE_SDECIMAL, buffer, 8), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

}  // namespace
