// Separated fields, decimal numbers and message formatting for the actions.
#include "custom_actions/data_fields.h"

#include <cstdarg>
#include <limits>
#include <vector>

#include "win/kernel.h"

namespace custom_actions {
namespace {

// Matches the six ASCII whitespace characters only. These are what ReadDecimal skips before the
// sign.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// Highest insert number the system's formatter knows (%1 to %99).
constexpr std::size_t kMaxInserts = 99;

}  // namespace

// Finds separators to reach field `index`. For "a;b;c", index 1 gives "b" and index 5 stops after
// the last separator and gives "c". For ";b", index 0 is empty and therefore absent.
OwnedText GetDataField(std::u16string_view text, unsigned index, char16_t separator) {
  std::size_t start = 0;
  for (unsigned field = 0; field < index; ++field) {
    const std::size_t next = text.find(separator, start);
    if (next == std::u16string_view::npos) break;  // past the last field: the last one
    start = next + 1;
  }
  const std::size_t end = text.find(separator, start);
  // With no later separator, npos as the length takes the rest of the text.
  const std::u16string_view field = text.substr(start, end == std::u16string_view::npos ? end : end - start);
  if (field.empty()) return std::nullopt;
  return std::u16string(field);
}

OwnedText GetDataField(const OwnedText& text, unsigned index, char16_t separator) {
  if (!text) return std::nullopt;
  return GetDataField(std::u16string_view(*text), index, separator);
}

OwnedText ResultPropertyName(const OwnedText& result_field) {
  if (!StartsWith(result_field, u"@")) return std::nullopt;
  // "@NAME" and "@@NAME" both give "NAME", and "@@@X" gives "@X". A lone "@" gives an empty, but
  // present, text.
  return result_field->substr(StartsWith(result_field, u"@@") ? 2 : 1);
}

std::int32_t ReadDecimal(const OwnedText& text) {
  if (!text) return 0;
  std::size_t i = 0;
  while (i < text->size() && IsBlank((*text)[i])) ++i;
  bool negative = false;
  // The sign is consumed even when no digit follows, so "-x" reads as 0.
  if (i < text->size() && ((*text)[i] == u'+' || (*text)[i] == u'-')) negative = (*text)[i++] == u'-';
  // Accumulate beyond 32 bits, then clamp: the nearest limit wins.
  constexpr std::int64_t kCeiling = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text->size() && (*text)[i] >= u'0' && (*text)[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + ((*text)[i] - u'0');
    // Clamping at 2^31 on every digit keeps the 64-bit product from overflowing while leaving
    // INT32_MIN reachable. "-2147483648" reads exactly, "-9999999999" reads as INT32_MIN, and
    // "9999999999" reads as INT32_MAX.
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::u16string FormatText(std::u16string_view message_template, std::initializer_list<Insert> inserts) {
  if (inserts.size() > kMaxInserts) return {};
  // The formatter wants terminated texts: keep copies alive for the call.
  const std::u16string source(message_template);
  std::vector<std::u16string> texts;
  texts.reserve(inserts.size());
  for (const Insert& insert : inserts) texts.emplace_back(insert.text);
  std::vector<win::DWORD_PTR> arguments;
  // The pointers are taken only after every copy exists, so they stay valid for the whole call.
  for (const std::u16string& text : texts) arguments.push_back(reinterpret_cast<win::DWORD_PTR>(text.c_str()));
  arguments.push_back(0);

  win::LPWSTR formatted = nullptr;
  const win::DWORD flags = win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           win::FORMAT_MESSAGE_ARGUMENT_ARRAY;
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY, the pointer is read as an array of DWORD_PTR. An insert
  // with no format spec is taken as a string.
  const win::DWORD length = win::FormatMessageW(flags, source.c_str(), 0, 0, reinterpret_cast<win::LPWSTR>(&formatted),
                                                0, reinterpret_cast<va_list*>(arguments.data()));
  std::u16string result;
  if (length != 0 && formatted) result.assign(formatted, length);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER hands back a LocalAlloc buffer, so it is freed even when the
  // length is 0.
  if (formatted) win::LocalFree(formatted);
  return result;
}

}  // namespace custom_actions
