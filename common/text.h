// UTF-16 text helpers shared by both programs, and the single place that
// converts between UTF-16 and UTF-8.  Holds no OS code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace common {

/// UTF-16 to UTF-8.  An unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
/// UTF-8 to UTF-16.  A malformed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

/// Length of a zero-terminated wide text; 0 for nullptr.
std::size_t Length(const char16_t* text);
/// The text of a zero-terminated wide string; empty for nullptr.
std::u16string_view View(const char16_t* text);

/// Copies `text` into `buffer` of `size` characters, cut to size-1 and always
/// terminated (nothing is written when size is 0).  Returns the length copied.
std::size_t CopyTo(char16_t* buffer, std::size_t size, std::u16string_view text);

char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);
/// Compares without regard to case (the Latin letters of the BMP's first page).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

/// Decimal text of an unsigned or signed number.
std::u16string ToDecimal(std::int64_t value);

/// A small printf for wide text: %s takes the next wide text, %u and %d the
/// next number, %% is a percent sign.  Arguments are given in order as text.
struct FormatArg {
  FormatArg(std::u16string_view text) : text(text) {}
  FormatArg(const char16_t* text) : text(View(text)) {}
  FormatArg(const std::u16string& text) : text(text) {}
  FormatArg(int value) : number(value), is_number(true) {}
  FormatArg(unsigned value) : number(value), is_number(true) {}
  FormatArg(long value) : number(value), is_number(true) {}
  FormatArg(unsigned long value) : number(static_cast<std::int64_t>(value)), is_number(true) {}
  FormatArg(long long value) : number(value), is_number(true) {}
  std::u16string_view text;
  std::int64_t number = 0;
  bool is_number = false;
};
std::u16string Format(std::u16string_view pattern, std::initializer_list<FormatArg> args);

/// Splits on one separator character; a text without it is one field.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator);

}  // namespace common
