// Locale information and number formatting, from the user's settings.
#pragma once

#include "win/errors.h"
#include "win/types.h"

namespace win {

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_INVARIANT = 0x007F;

constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SGROUPING = 0x10;
constexpr LCTYPE LOCALE_IDIGITS = 0x11;
constexpr LCTYPE LOCALE_ILZERO = 0x12;
constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x51;
constexpr LCTYPE LOCALE_INEGNUMBER = 0x1010;
constexpr DWORD LOCALE_NOUSEROVERRIDE = 0x80000000;

/// Copies the locale's value for `type` with its terminator into `buffer`;
/// returns the characters written with the terminator.  With size 0, returns
/// the size needed.  0 on failure (ERROR_INSUFFICIENT_BUFFER,
/// ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER).
INT GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, INT size);

/// Explicit number format (instead of the locale's).
struct NUMBERFMTW {
  UINT NumDigits;
  UINT LeadingZero;
  UINT Grouping;  ///< 3 = groups of three, 32 = 3;2 (Indian), 0 = none
  LPWSTR lpDecimalSep;
  LPWSTR lpThousandSep;
  UINT NegativeOrder;  ///< 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

/// Formats `value` (digits, an optional leading '-', at most one '.') with the
/// locale's digits after the decimal separator (rounded), grouping and
/// negative form.  Returns the characters written with the terminator; with
/// size 0 the size needed.  0 on failure: bad value ERROR_INVALID_PARAMETER,
/// small buffer ERROR_INSUFFICIENT_BUFFER, a format together with
/// LOCALE_NOUSEROVERRIDE ERROR_INVALID_FLAGS.
INT GetNumberFormatW(LCID locale, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer, INT size);

}  // namespace win
