// The custom-action data grammar (separated fields, decimal numbers) and the
// library's text formatting.  Holds no OS code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "custom_actions/owned_text.h"

namespace custom_actions {

/// The field with index `index` (from 0) of `text`, fields separated by the
/// single character `separator`.  Absent when the text is absent or the field
/// is empty.  A text without the separator is one field; an index beyond the
/// last field gives the last field.
OwnedText GetDataField(std::u16string_view text, unsigned index, char16_t separator);
OwnedText GetDataField(const OwnedText& text, unsigned index, char16_t separator);
inline OwnedText GetDataField(const std::u16string& text, unsigned index, char16_t separator) {
  return GetDataField(std::u16string_view(text), index, separator);
}
inline OwnedText GetDataField(const char16_t* text, unsigned index, char16_t separator) {
  if (!text) return std::nullopt;
  return GetDataField(std::u16string_view(text), index, separator);
}

/// The property a result field names: the text after its one or two at
/// signs; absent when the field does not start with "@".
OwnedText ResultPropertyName(const OwnedText& result_field);

/// A signed decimal number: leading blanks and a sign allowed, reading stops
/// at the first non-digit, a text without leading digits (or absent) is 0,
/// and a value beyond 32 bits reads as the nearest limit.
std::int32_t ReadDecimal(const OwnedText& text);

/// One insert of FormatText; an absent text is rendered as an empty insert.
struct Insert {
  Insert(std::u16string_view text) : text(text) {}
  Insert(const char16_t* text) : text(text ? std::u16string_view(text) : std::u16string_view()) {}
  Insert(const std::u16string& text) : text(text) {}
  Insert(const OwnedText& text) : text(TextOrEmpty(text)) {}
  std::u16string_view text;
};

/// The template with %1, %2, ... replaced by the inserts, by the system's
/// message-formatting rules ("%%" is a percent sign; inserts are taken
/// literally).  Empty when formatting fails.
std::u16string FormatText(std::u16string_view message_template, std::initializer_list<Insert> inserts);

}  // namespace custom_actions
