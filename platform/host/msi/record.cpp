// Installer record fields.
#include "msi/record.h"

#include "common/text.h"

namespace winhost::msi {

std::u16string Record::Text(unsigned field) const {
  if (!InRange(field)) return {};
  const Field& f = fields_[field];
  // Out-of-range fields, null fields and streams all fall through to an empty text.
  if (const auto* text = std::get_if<std::u16string>(&f)) return *text;
  if (const auto* number = std::get_if<std::int32_t>(&f)) return common::ToDecimal(*number);
  return {};
}

std::int32_t Record::Integer(unsigned field) const {
  if (!InRange(field)) return win::MSI_NULL_INTEGER;
  const Field& f = fields_[field];
  if (const auto* number = std::get_if<std::int32_t>(&f)) return *number;
  if (const auto* text = std::get_if<std::u16string>(&f)) {
    // A text that is wholly a decimal number (with an optional sign) reads as
    // that number.
    if (text->empty() || text->size() > 11) return win::MSI_NULL_INTEGER;
    std::int64_t value = 0;
    // With only a sign present, i equals the size, so "+" or "-" on its own reads as null.
    std::size_t i = (*text)[0] == u'-' || (*text)[0] == u'+' ? 1 : 0;
    if (i == text->size()) return win::MSI_NULL_INTEGER;
    for (; i < text->size(); ++i) {
      const char16_t c = (*text)[i];
      if (c < u'0' || c > u'9') return win::MSI_NULL_INTEGER;
      value = value * 10 + (c - u'0');
    }
    if ((*text)[0] == u'-') value = -value;
    // INT32_MIN is MSI_NULL_INTEGER, so it is excluded. For example, "-2147483648" reads as null,
    // and "2147483648" is too large and also reads as null.
    if (value < INT32_MIN + 1 || value > INT32_MAX) return win::MSI_NULL_INTEGER;
    return static_cast<std::int32_t>(value);
  }
  return win::MSI_NULL_INTEGER;
}

void Record::SetText(unsigned field, std::u16string text) {
  // An empty text is stored as null, so IsNull is true afterwards. at() throws for a field out of
  // range, so callers check InRange first.
  if (text.empty())
    fields_.at(field) = std::monostate{};
  else
    fields_.at(field) = std::move(text);
}

void Record::SetInteger(unsigned field, std::int32_t value) {
  // Storing MSI_NULL_INTEGER makes the field null instead of keeping the number.
  if (value == win::MSI_NULL_INTEGER)
    fields_.at(field) = std::monostate{};
  else
    fields_.at(field) = value;
}

}  // namespace winhost::msi
