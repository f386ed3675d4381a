// FormatMessageW from templates and from the system message table.
#include <cstdarg>

#include <gtest/gtest.h>

#include "common/text.h"
#include "win/kernel.h"

namespace {

using win::DWORD;
using win::DWORD_PTR;

constexpr DWORD kFromString = win::FORMAT_MESSAGE_FROM_STRING;
constexpr DWORD kArray = win::FORMAT_MESSAGE_ARGUMENT_ARRAY;

// Inserts travel as pointer-sized integers, so a string is passed as its address.
DWORD_PTR Text(const char16_t* text) { return reinterpret_cast<DWORD_PTR>(text); }

// length is FormatMessageW's return value, and error is the last error read straight after the
// call.
struct Result {
  DWORD length;
  DWORD error;
  std::u16string text;
};

// The buffer gets one spare unit and is filled with '#', so any write past the returned length
// would show. On success the text is exactly length units. On failure it is the buffer up to its
// first null.
Result FromArray(DWORD flags, const char16_t* source, const std::vector<DWORD_PTR>& args, DWORD size = 512) {
  std::u16string buffer(size + 1, u'#');
  win::SetLastError(0);
  const DWORD length = win::FormatMessageW(flags | kFromString, source, 0, 0, buffer.data(), size,
                                           args.empty() ? nullptr : reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args.data())));
  return {length, win::GetLastError(), length ? buffer.substr(0, length) : std::u16string(buffer.c_str())};
}

// Hands FormatMessageW a real va_list, so the inserts come from the variadic arguments rather than
// from an array.
Result FromList(const char16_t* source, ...) {
  va_list list;
  va_start(list, source);
  char16_t buffer[256] = {};
  win::SetLastError(0);
  const DWORD length = win::FormatMessageW(kFromString, source, 0, 0, buffer, 256, &list);
  va_end(list);
  return {length, win::GetLastError(), buffer};
}

// Expands each template from the argument array. !fmt! applies a printf-like conversion, and line
// breaks become CR LF. For example, %1!*.*u! with 5,3,1 gives width 5 and precision 3 of 1, that
// is "  001". %100 is insert 10 followed by 0, %0 ends the output, and a null string insert prints
// (null).
TEST(FormatMessage, TemplatesExpandAsThePlatformDoes) {
  struct Case {
    const char16_t* source;
    std::vector<DWORD_PTR> args;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"%1", {Text(u"test")}, u"test"},
      {u"%1!s!|%1!ls!|%1!ws!", {Text(u"test")}, u"test|test|test"},
      {u"%1!S!", {reinterpret_cast<DWORD_PTR>("t\x80st")}, u"t\u20ACst"},
      {u"%1%3%2%1", {Text(u"t"), Text(u"s"), Text(u"e")}, u"test"},
      {u"%1!d!%2!d!%3!d!", {1, 2, 3}, u"123"},
      {u"%1!4d!|%1!-4d!|%1!04d!", {1}, u"   1|1   |0001"},
      {u"%1!4X!|%1!x!|%1!o!", {0x1ab}, u" 1AB|1ab|653"},
      {u"%1!d!", {static_cast<DWORD_PTR>(static_cast<std::uint32_t>(-5))}, u"-5"},
      {u"%1!u!", {static_cast<DWORD_PTR>(static_cast<std::uint32_t>(-5))}, u"4294967291"},
      {u"%1!*.*u!", {5, 3, 1}, u"  001"},
      {u"%1!4.2u!", {3}, u"  03"},
      {u"%1!*.*u!,%1!*.*u!", {6, 4, 2, 5, 3, 1}, u"  0002, 00003"},
      {u"%1!.2s!|%1!6s!|%1!-6s!|", {Text(u"test")}, u"te|  test|test  |"},
      {u"%1!c!%2!C!", {u'W', 'n'}, u"Wn"},
      {u" %%%% ", {}, u" %% "},
      {u" %.%.  %1!d!", {0x1ab}, u" ..  427"},
      {u"test%0test", {}, u"test"},
      {u"yah%!%0   ", {}, u"yah!"},
      {u"% %   ", {}, u"    "},
      {u"%n%r%t", {}, u"\r\n\r\t"},
      {u"hi\n", {}, u"hi\r\n"},
      {u"hi\r\n", {}, u"hi\r\n"},
      {u"\r", {}, u"\r\n"},
      {u"\r\r\n", {}, u"\r\n\r\n"},
      {u"%1", {0}, u"(null)"},
      {u"%10|%100", {1, 2, 3, 4, 5, 6, 7, 8, 9, Text(u"ten")}, u"ten|ten0"},
      {u"%1 has %2 bytes", {Text(u"Tessaly20.msi"), Text(u"1,536")}, u"Tessaly20.msi has 1,536 bytes"},
  };
  // The returned length must equal the expanded text's length, not counting the terminator.
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.source));
    const Result r = FromArray(kArray, c.source, c.args);
    EXPECT_EQ(r.text, c.expected);
    EXPECT_EQ(r.length, c.expected.size());
  }
}

// Even with a real va_list, %2 before %1 and a repeated %2 each print the right insert, so an
// insert can be used more than once.
TEST(FormatMessage, ListArgumentsAreReadInOrderAndKept) {
  EXPECT_EQ(FromList(u"%2 %1 %2", Text(u"a"), Text(u"b")).text, u"b a b");
  EXPECT_EQ(FromList(u"Setup %1", Text(u"Tessaly 2.0")).text, u"Setup Tessaly 2.0");
  EXPECT_EQ(FromList(u"%1!d! of %2", static_cast<DWORD_PTR>(7), Text(u"9")).text, u"7 of 9");
}

// Runs without arguments. IGNORE_INSERTS copies numbered inserts, %%, %. and !fmt! verbatim, yet
// still expands %n and %t and stops at %0. The width mask turns template line breaks into spaces
// while %n stays a break. A number in the low bits wraps at that width, at a space when one fits,
// otherwise mid-word.
TEST(FormatMessage, FlagsChangeInsertsAndLineBreaks) {
  struct Case {
    DWORD flags;
    const char16_t* source;
    std::u16string expected;
  };
  const Case cases[] = {
      {win::FORMAT_MESSAGE_IGNORE_INSERTS, u"test%1%2!*.*s!%99", u"test%1%2!*.*s!%99"},
      {win::FORMAT_MESSAGE_IGNORE_INSERTS, u"%%|% |%.|%!|%n|%t", u"%%|% |%.|%!|\r\n|\t"},
      {win::FORMAT_MESSAGE_IGNORE_INSERTS, u"a\nb%0c", u"a\r\nb"},
      {win::FORMAT_MESSAGE_MAX_WIDTH_MASK, u"hi\r\nthere%nnext", u"hi there\r\nnext"},
      {win::FORMAT_MESSAGE_MAX_WIDTH_MASK, u"\r\r\n", u"  "},
      {10, u"one two three four", u"one two\r\nthree four"},
      {4, u"abcdefgh", u"abcd\r\nefgh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.source));
    EXPECT_EQ(FromArray(c.flags, c.source, {}).text, c.expected);
  }
}

// Each case returns 0 with a specific last error: a lone trailing %, an insert with no arguments,
// an unknown or unterminated !fmt!, an empty result, and a buffer too small. The too-small case
// still leaves size-1 units, null-terminated.
TEST(FormatMessage, FailuresLeaveTheRightErrorCode) {
  struct Case {
    DWORD flags;
    const char16_t* source;
    std::vector<DWORD_PTR> args;
    DWORD size;
    DWORD error;
    std::u16string buffer_after;
  };
  const Case cases[] = {
      {0, u"100%", {}, 512, win::ERROR_INVALID_PARAMETER, u""},
      {0, u"%1", {}, 512, win::ERROR_INVALID_PARAMETER, u""},
      {kArray, u"%1!q!", {1}, 512, win::ERROR_INVALID_PARAMETER, u""},
      {kArray, u"%1!d", {1}, 512, win::ERROR_INVALID_PARAMETER, u""},
      {0, u"", {}, 512, win::ERROR_NO_WORK_DONE, u""},
      {win::FORMAT_MESSAGE_IGNORE_INSERTS, u"%0test", {}, 512, win::ERROR_NO_WORK_DONE, u""},
      {0, u"too long", {}, 4, win::ERROR_INSUFFICIENT_BUFFER, u"too"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.source));
    // The spare unit beyond size means c_str always finds a null.
    std::u16string buffer(c.size + 1, u'\0');
    win::SetLastError(0);
    auto* args = c.args.empty() ? nullptr : reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(c.args.data()));
    EXPECT_EQ(win::FormatMessageW(c.flags | kFromString, c.source, 0, 0, buffer.data(), c.size, args), 0u);
    EXPECT_EQ(win::GetLastError(), c.error);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.buffer_after);
  }
}

// Codes 0x800C0002 through 0x800C0014 only need some text longer than two units. The listed codes
// must also end in a period and CR LF and contain no percent sign.
TEST(FormatMessage, SystemTableHasATextEndingInALineBreakForEveryCodeWeUse) {
  const DWORD codes[] = {0, 2, 3, 5, 32, 80, 87, 112, 160, 183, 1223, 1235, 1602, 1603, 1618, 1619, 1620, 1638,
                         1641, 3010, 3011, 0x80070652, 0x80004005};
  for (DWORD code = 0x800C0002; code <= 0x800C0014; ++code) {
    char16_t* text = nullptr;
    EXPECT_GT(win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                  code, 0, reinterpret_cast<char16_t*>(&text), 0, nullptr), 2u) << std::hex << code;
    win::LocalFree(text);
  }
  for (DWORD code : codes) {
    SCOPED_TRACE(code);
    char16_t* text = nullptr;
    const DWORD length = win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                                 win::FORMAT_MESSAGE_IGNORE_INSERTS,
                                             nullptr, code, 0, reinterpret_cast<char16_t*>(&text), 0, nullptr);
    ASSERT_GT(length, 2u);
    const std::u16string message(text, length);
    EXPECT_TRUE(message.ends_with(u".\r\n")) << common::ToUtf8(message);
    EXPECT_EQ(message.find(u'%'), std::u16string::npos);  // shown without insert arguments
    win::LocalFree(text);
  }
  std::u16string exact(256, u'\0');
  // Code 1618 requested with language 0x1009 must match this text exactly, down to the double
  // space and the final CR LF.
  ASSERT_GT(win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1618, 0x1009, exact.data(), 256, nullptr), 0u);
  EXPECT_EQ(std::u16string(exact.c_str()), u"Another installation is already running.  Finish it before starting this one.\r\n");
}

// An unknown id, an unavailable language and a module source with no module each fail with their
// own error. A null buffer without ALLOCATE_BUFFER is an invalid parameter.
TEST(FormatMessage, SystemTableFailures) {
  struct Case {
    DWORD flags;
    DWORD id;
    DWORD language;
    DWORD error;
  };
  const Case cases[] = {
      {win::FORMAT_MESSAGE_FROM_SYSTEM, 0xBEEF, 0, win::ERROR_MR_MID_NOT_FOUND},
      {win::FORMAT_MESSAGE_FROM_SYSTEM, 2, 0x0407, win::ERROR_RESOURCE_LANG_NOT_FOUND},
      {win::FORMAT_MESSAGE_FROM_HMODULE, 2, 0, win::ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    char16_t buffer[64];
    win::SetLastError(0);
    EXPECT_EQ(win::FormatMessageW(c.flags, nullptr, c.id, c.language, buffer, 64, nullptr), 0u);
    EXPECT_EQ(win::GetLastError(), c.error);
  }
  win::SetLastError(0);
  EXPECT_EQ(win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, nullptr, 64, nullptr), 0u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

}  // namespace
