// GetLocaleInfoW for the number settings that callers ask about.
#include <functional>
#include <optional>

#include "common/text.h"
#include "locale/locale_settings.h"
#include "win/errors.h"
#include "win/locale.h"

namespace {

using winhost::NumberSettings;

// Pairs one answerable LCTYPE with the function that renders its text from a locale's number
// settings.
struct InfoRow {
  win::LCTYPE type;
  std::u16string (*value)(const NumberSettings&);
};

// Only these types are answered; any other type falls through the lookup loop to
// ERROR_INVALID_FLAGS. The negative sign is fixed at '-' whatever the locale.
const InfoRow kInfoRows[] = {
    {win::LOCALE_SDECIMAL, [](const NumberSettings& s) { return s.decimal; }},
    {win::LOCALE_STHOUSAND, [](const NumberSettings& s) { return s.thousand; }},
    {win::LOCALE_SGROUPING, [](const NumberSettings& s) { return winhost::GroupingText(s.grouping); }},
    {win::LOCALE_IDIGITS, [](const NumberSettings& s) { return common::ToDecimal(s.digits); }},
    {win::LOCALE_ILZERO, [](const NumberSettings& s) { return std::u16string(s.leading_zero ? u"1" : u"0"); }},
    {win::LOCALE_SNEGATIVESIGN, [](const NumberSettings&) { return std::u16string(u"-"); }},
    {win::LOCALE_INEGNUMBER, [](const NumberSettings& s) { return common::ToDecimal(s.negative_order); }},
};

}  // namespace

namespace win {

INT GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, INT size) {
  if (size < 0 || (size > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An unknown locale id fails with ERROR_INVALID_PARAMETER before the type is looked at.
  const std::optional<NumberSettings> settings = winhost::NumberSettingsFor(locale);
  if (!settings) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // LOCALE_NOUSEROVERRIDE is dropped before matching, so it is accepted but the same settings are
  // reported with or without it.
  const LCTYPE plain = type & ~LOCALE_NOUSEROVERRIDE;
  for (const auto& row : kInfoRows) {
    if (row.type != plain) continue;
    const std::u16string value = row.value(*settings);
    const INT needed = static_cast<INT>(value.size() + 1);
    // A size of 0 asks only for the length, terminator included, and leaves the buffer untouched:
    // LOCALE_SDECIMAL with "." gives 2.
    if (size == 0) return needed;
    if (size < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    common::CopyTo(buffer, static_cast<std::size_t>(size), value);
    return needed;
  }
  constexpr DWORD ERROR_INVALID_FLAGS = 1004;
  SetLastError(ERROR_INVALID_FLAGS);
  return 0;
}

}  // namespace win
