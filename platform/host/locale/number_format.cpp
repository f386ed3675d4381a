// GetNumberFormatW: a decimal number text laid out with a locale's decimal
// separator, digit groups, digits after the separator (rounded half up) and
// negative form.  Pure digit arithmetic, so no precision is lost.
#include <optional>
#include <string>

#include "common/text.h"
#include "locale/locale_settings.h"
#include "win/errors.h"
#include "win/locale.h"

namespace {

using winhost::NumberSettings;
constexpr win::DWORD ERROR_INVALID_FLAGS = 1004;

// A parsed decimal held as digit text on either side of the point, so rounding and grouping never
// lose digits.
struct Number {
  bool negative = false;
  std::u16string whole;     ///< digits before the point, may be empty
  std::u16string fraction;  ///< digits after it
};

/// Digits with an optional leading '-' and at most one '.'.
std::optional<Number> Parse(std::u16string_view text) {
  Number number;
  std::size_t at = 0;
  // A '-' counts only as the very first character; one anywhere else fails the parse, as does a
  // second '.'.
  if (!text.empty() && text[0] == u'-') number.negative = true, at = 1;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c == u'.' && !point) {
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      (point ? number.fraction : number.whole).push_back(c);
    } else {
      return std::nullopt;
    }
  }
  // "-" or "." alone has no digits and fails, while ".5" parses with an empty whole part.
  if (number.whole.empty() && number.fraction.empty()) return std::nullopt;
  return number;
}

/// Cuts the fraction to `digits`, rounding half up into the whole part.
void Round(Number& number, unsigned digits) {
  // Pads the fraction with zeros up to `digits` first, so a short fraction never rounds and always
  // ends with exactly `digits` digits.
  number.fraction.resize(std::max<std::size_t>(number.fraction.size(), digits), u'0');
  // Rounding looks only at the first dropped digit. With 2 digits, "1.995" rounds up and the carry
  // through "199" gives "200", so 2.00. With 1 digit, "9.99" carries through every 9 and gets a 1
  // inserted, giving "100", so 10.0.
  const bool up = number.fraction.size() > digits && number.fraction[digits] >= u'5';
  number.fraction.resize(digits);
  if (!up) return;
  std::u16string all = number.whole + number.fraction;
  std::size_t i = all.size();
  while (i > 0 && all[i - 1] == u'9') all[--i] = u'0';
  if (i == 0)
    all.insert(all.begin(), u'1');
  else
    ++all[i - 1];
  // The last `digits` characters form the fraction and the rest the whole part, so a carry that
  // adds a digit lengthens the whole part.
  number.whole = all.substr(0, all.size() - digits);
  number.fraction = all.substr(all.size() - digits);
}

std::u16string Grouped(std::u16string whole, const NumberSettings& settings) {
  // Leading zeros are stripped first; an all-zero or empty whole part then prints "0" or nothing,
  // depending on leading_zero.
  whole.erase(0, std::min(whole.find_first_not_of(u'0'), whole.size()));
  if (whole.empty()) return settings.leading_zero ? u"0" : u"";
  if (settings.grouping.empty() || settings.thousand.empty()) return whole;
  std::u16string out;
  std::size_t end = whole.size();
  std::size_t group = 0;
  while (end > 0) {
    // The last listed size repeats for every further group, and a size of 0 takes the rest in one
    // piece. With {3, 2}, "1234567" becomes "12,34,567".
    const unsigned size = settings.grouping[std::min(group, settings.grouping.size() - 1)];
    const std::size_t start = size == 0 || size >= end ? 0 : end - size;
    out.insert(0, whole.substr(start, end - start));
    if (start > 0) out.insert(0, settings.thousand);
    end = start;
    ++group;
  }
  return out;
}

// Order 1 and any other unlisted value give a plain leading '-'.
std::u16string Negative(const std::u16string& body, unsigned order) {
  switch (order) {
    case 0: return u"(" + body + u")";
    case 2: return u"- " + body;
    case 3: return body + u"-";
    case 4: return body + u" -";
    default: return u"-" + body;
  }
}

// Grouping 32 means 3 then 2 repeating, 1 to 9 means one repeating size, and 0 means no groups.
// Any other grouping, a null separator, more than 9 digits or an order above 4 is rejected.
std::optional<NumberSettings> FromFormat(const win::NUMBERFMTW& format) {
  if (!format.lpDecimalSep || !format.lpThousandSep || format.NumDigits > 9 || format.NegativeOrder > 4)
    return std::nullopt;
  NumberSettings settings;
  settings.digits = format.NumDigits;
  settings.leading_zero = format.LeadingZero != 0;
  settings.decimal = common::View(format.lpDecimalSep);
  settings.thousand = common::View(format.lpThousandSep);
  settings.negative_order = format.NegativeOrder;
  settings.grouping.clear();
  if (format.Grouping == 32) settings.grouping = {3, 2};
  else if (format.Grouping > 0 && format.Grouping <= 9) settings.grouping = {format.Grouping};
  else if (format.Grouping != 0) return std::nullopt;
  return settings;
}

std::u16string Layout(Number number, const NumberSettings& settings) {
  Round(number, settings.digits);
  std::u16string body = Grouped(number.whole, settings);
  if (settings.digits > 0) body += settings.decimal + number.fraction;
  // A value that is zero after rounding loses its sign: "-0.004" with 2 digits prints "0.00".
  const bool zero = (number.whole + number.fraction).find_first_not_of(u'0') == std::u16string::npos;
  return number.negative && !zero ? Negative(body, settings.negative_order) : body;
}

win::INT Fail(win::DWORD error) {
  win::SetLastError(error);
  return 0;
}

}  // namespace

namespace win {

INT GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer, INT size) {
  if (!value || size < 0 || (size > 0 && !buffer)) return Fail(ERROR_INVALID_PARAMETER);
  // LOCALE_NOUSEROVERRIDE is the only flag accepted, and not even that one when an explicit format
  // is passed.
  if ((flags & ~LOCALE_NOUSEROVERRIDE) != 0 || (format && flags != 0)) return Fail(ERROR_INVALID_FLAGS);
  const std::optional<NumberSettings> settings = format ? FromFormat(*format) : winhost::NumberSettingsFor(locale);
  if (!settings) return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<Number> number = Parse(common::View(value));
  if (!number) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string text = Layout(*number, *settings);
  const INT needed = static_cast<INT>(text.size() + 1);
  // A size of 0 asks only for the length including the terminator; the buffer is not touched.
  if (size == 0) return needed;
  if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  common::CopyTo(buffer, static_cast<std::size_t>(size), text);
  return needed;
}

}  // namespace win
