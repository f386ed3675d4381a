// The number settings of a locale: the user's, from the environment, or one
// named by its platform locale id.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/locale.h"

namespace winhost {

struct NumberSettings {
  std::u16string decimal = u".";
  std::u16string thousand = u",";
  /// Group sizes from the right; the last one repeats (empty = no groups).
  std::vector<unsigned> grouping = {3};
  unsigned digits = 2;
  bool leading_zero = true;
  unsigned negative_order = 1;  ///< 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

/// The user's settings: the locale named by WINHOST_LOCALE, else LC_ALL,
/// LC_NUMERIC or LANG (a platform name such as "de-DE" or a host one such
/// as "de_DE.UTF-8").  Names the host's C library knows but this table does
/// not are read from the C library; anything else is en-US.
NumberSettings UserNumberSettings();

/// Settings for a locale id: the user and system defaults, the invariant
/// locale and the ids of the known locales.  Nothing for an unknown id.
std::optional<NumberSettings> NumberSettingsFor(win::LCID locale);

/// "3;0" for groups of three, "3;2;0" for 3 then 2 repeating, "0" for none.
std::u16string GroupingText(const std::vector<unsigned>& grouping);

}  // namespace winhost
