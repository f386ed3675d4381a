// ANSI text from the machine's code page.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "win/kernel.h"

namespace {

using test_support::ScopedEnv;

// Calls twice: first with a null buffer and size 0 to learn the length in UTF-16 units, then to
// fill the buffer. For empty input, needed is 0 and the second call is skipped.
std::u16string Convert(win::UINT code_page, const std::string& bytes, win::DWORD flags = 0) {
  const int needed = win::MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  if (needed) win::MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), text.data(), needed);
  return text;
}

// An empty WINHOST_ACP must give code page 1252. Each byte from 0x80 to 0x9F is then converted
// alone and compared with its entry in expected.
TEST(Ansi, CodePage1252MapsEveryByteOf0x80To0x9F) {
  const char16_t expected[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  ScopedEnv acp("WINHOST_ACP", "");
  EXPECT_EQ(win::GetACP(), 1252u);
  for (int byte = 0x80; byte < 0xA0; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Convert(win::CP_ACP, std::string(1, static_cast<char>(byte))), std::u16string(1, expected[byte - 0x80]));
  }
  // Bytes from 0xA0 upward map to the code point of the same number.
  EXPECT_EQ(Convert(1252, "caf\xE9 \xA0\xFF"), u"caf\u00E9 \u00A0\u00FF");
}

// WINHOST_ACP chooses what CP_ACP resolves to. A code page the host lacks falls back to 1252, as
// the 437 case shows.
TEST(Ansi, TheProfileChoosesTheCodePage) {
  struct Case {
    const char* acp;
    win::UINT code_page;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"65001", 65001, "Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
      {"28591", 28591, "\x80\xE9", u"\u0080\u00E9"},
      {"1252", 1252, "\x80", u"\u20AC"},
      {"437", 1252, "\x80", u"\u20AC"},  // a code page the host does not have
  };
  for (const auto& c : cases) {
    ScopedEnv acp("WINHOST_ACP", c.acp);
    EXPECT_EQ(win::GetACP(), c.code_page);
    EXPECT_EQ(Convert(win::CP_ACP, c.bytes), c.text);
  }
}

// Length -1 reads up to the null, and the null counts in the result. A buffer too small, a null
// source and an unsupported code page each return 0 and set their own last error.
TEST(Ansi, SizesTerminatorsAndErrors) {
  char16_t buffer[8] = {};
  EXPECT_EQ(win::MultiByteToWideChar(1252, 0, "abc", -1, buffer, 8), 4);  // the terminator counts
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(win::MultiByteToWideChar(1252, 0, "abcdef", 6, buffer, 3), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(win::MultiByteToWideChar(1252, 0, nullptr, 3, buffer, 8), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win::MultiByteToWideChar(936, 0, "a", 1, buffer, 8), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  // Without flags, an invalid UTF-8 byte becomes U+FFFD. Flag 0x8 turns it into an error instead,
  // yet the encoded U+FFFD itself still converts under that flag.
  EXPECT_EQ(Convert(win::CP_UTF8, "a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0x8, "a\xFFz", 3, buffer, 8), 0);
  EXPECT_EQ(win::GetLastError(), win::ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(Convert(win::CP_UTF8, "\xEF\xBF\xBD", 0x8), u"\uFFFD");
}

}  // namespace
