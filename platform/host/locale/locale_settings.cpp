// Number settings per locale.  A short table of well-known locales keeps
// results the same on every machine (hosts often have only the C locale
// installed); other names fall back to the C library.
#include "locale/locale_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "common/text.h"
#include "machine/profile.h"

namespace winhost {
namespace {

// A locale whose separators and grouping are fixed here, matched either by its lower-case platform
// name or by its id.
struct KnownLocale {
  const char* name;
  win::LCID id;
  const char16_t* decimal;
  const char16_t* thousand;
  std::vector<unsigned> grouping;
};

const std::vector<KnownLocale>& KnownLocales() {
  static const std::vector<KnownLocale> table = {
      {"en-us", 0x0409, u".", u",", {3}},      {"en-gb", 0x0809, u".", u",", {3}},
      {"en-ca", 0x1009, u".", u",", {3}},      {"de-de", 0x0407, u",", u".", {3}},
      {"de-ch", 0x0807, u".", u"\u2019", {3}}, {"fr-fr", 0x040C, u",", u"\u202F", {3}},
      {"es-es", 0x0C0A, u",", u".", {3}},      {"it-it", 0x0410, u",", u".", {3}},
      {"nl-nl", 0x0413, u",", u".", {3}},      {"pt-br", 0x0416, u",", u".", {3}},
      {"ru-ru", 0x0419, u",", u"\u00A0", {3}}, {"ja-jp", 0x0411, u".", u",", {3}},
      {"hi-in", 0x0439, u".", u",", {3, 2}},
  };
  return table;
}

// Only the separators and grouping come from the table; digits, leading zero and negative order
// keep the NumberSettings defaults.
NumberSettings FromKnown(const KnownLocale& known) {
  NumberSettings settings;
  settings.decimal = known.decimal;
  settings.thousand = known.thousand;
  settings.grouping = known.grouping;
  return settings;
}

/// "de_DE.UTF-8@euro" -> "de-de".
std::string PlatformName(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  std::replace(name.begin(), name.end(), '_', '-');
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::vector<unsigned> GroupingOf(const char* bytes) {
  std::vector<unsigned> sizes;
  // Reads the C library's grouping bytes, each one a group size, and stops at a 0 or CHAR_MAX
  // byte. For example, "\3\2" gives {3, 2}, and a null pointer gives no groups.
  for (; bytes && *bytes > 0 && *bytes != CHAR_MAX; ++bytes) sizes.push_back(static_cast<unsigned>(*bytes));
  return sizes;
}

std::optional<NumberSettings> FromHostLocale(const std::string& name) {
  // Only the numeric category is loaded. A name the host cannot load yields nothing, and the
  // caller then falls back to en-US.
  locale_t host = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0));
  if (host == static_cast<locale_t>(0)) return std::nullopt;
  NumberSettings settings;
  settings.decimal = common::FromUtf8(nl_langinfo_l(RADIXCHAR, host));
  settings.thousand = common::FromUtf8(nl_langinfo_l(THOUSEP, host));
  settings.grouping = GroupingOf(nl_langinfo_l(GROUPING, host));
  // The nl_langinfo_l texts belong to the locale object, so they are copied into the settings
  // before it is freed.
  freelocale(host);
  if (settings.decimal.empty()) settings.decimal = u".";
  // A locale with no thousands separator is given no groups, so Grouped inserts nothing.
  if (settings.thousand.empty()) settings.grouping.clear();
  return settings;
}

std::string UserLocaleName() {
  // The first non-empty variable wins, in this order; when none is set the name is empty.
  for (const char* variable : {"WINHOST_LOCALE", "LC_ALL", "LC_NUMERIC", "LANG"}) {
    const std::string value = Env(variable);
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace

NumberSettings UserNumberSettings() {
  const std::string name = UserLocaleName();
  const std::string platform = PlatformName(name);
  // The C and POSIX locales say nothing about a person's habits: en-US.
  if (name.empty() || platform == "c" || platform == "posix") return NumberSettings{};
  for (const auto& known : KnownLocales())
    if (platform == known.name) return FromKnown(known);
  return FromHostLocale(name).value_or(NumberSettings{});
}

std::optional<NumberSettings> NumberSettingsFor(win::LCID locale) {
  // 0 and both defaults all mean the user's settings, read from the environment.
  if (locale == 0 || locale == win::LOCALE_USER_DEFAULT || locale == win::LOCALE_SYSTEM_DEFAULT)
    return UserNumberSettings();
  if (locale == win::LOCALE_INVARIANT) return NumberSettings{};
  for (const auto& known : KnownLocales())
    if (known.id == (locale & 0xFFFF)) return FromKnown(known);
  return std::nullopt;
}

// Each size is followed by ';' and a final "0" closes the list: {3, 2} gives "3;2;0", and an empty
// list gives "0".
std::u16string GroupingText(const std::vector<unsigned>& grouping) {
  std::u16string text;
  for (const unsigned size : grouping) text += common::ToDecimal(size) + u";";
  return text + u"0";
}

}  // namespace winhost
