// The reinstall modes and the per-file rule, as tables: one row per letter.
#include "files/reinstall_rules.h"

#include "common/text.h"

namespace winhost::files {
namespace {

struct Letter {
  char16_t letter;
  bool ReinstallMode::*flag;
};

const Letter kLetters[] = {
    {u'p', &ReinstallMode::missing},        {u'o', &ReinstallMode::older},
    {u'e', &ReinstallMode::equal_or_older}, {u'd', &ReinstallMode::different},
    {u'c', &ReinstallMode::checksum},       {u'a', &ReinstallMode::all},
    {u'u', &ReinstallMode::user_registry},  {u'm', &ReinstallMode::machine_registry},
    {u's', &ReinstallMode::shortcuts},      {u'v', &ReinstallMode::recache},
};

// Under o, e and d a versioned file compares versions; a file on disk
// without one is always replaced by a versioned one.
using VersionTest = bool (*)(const FileVersion& on_disk, const FileVersion& in_package);

struct VersionRule {
  bool ReinstallMode::*flag;
  VersionTest rewrites;
};

const VersionRule kVersionRules[] = {
    {&ReinstallMode::older, [](const FileVersion& disk, const FileVersion& package) { return disk < package; }},
    {&ReinstallMode::equal_or_older,
     [](const FileVersion& disk, const FileVersion& package) { return disk <= package; }},
    {&ReinstallMode::different, [](const FileVersion& disk, const FileVersion& package) { return disk != package; }},
};

bool ComparesVersions(const ReinstallMode& mode) { return mode.older || mode.equal_or_older || mode.different; }

bool VersionRewrites(const ReinstallMode& mode, const FileVersion& in_package, const InstalledFile& installed) {
  if (!installed.version) return true;
  for (const VersionRule& rule : kVersionRules)
    if (mode.*rule.flag && rule.rewrites(*installed.version, in_package)) return true;
  return false;
}

bool BytesDiffer(const PackageFile& package, const InstalledFile& installed) {
  return package.has_hash ? !installed.hash_matches : !installed.size_matches;
}

}  // namespace

std::optional<ReinstallMode> ParseReinstallMode(std::u16string_view letters, char16_t* unknown) {
  ReinstallMode mode;
  for (const char16_t c : letters) {
    const char16_t lower = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    const Letter* found = nullptr;
    for (const Letter& letter : kLetters)
      if (letter.letter == lower) found = &letter;
    if (!found) {
      *unknown = c;
      return std::nullopt;
    }
    mode.*found->flag = true;
  }
  return mode;
}

std::string InvalidReinstallModeMessage(std::u16string_view letters, char16_t unknown) {
  return "REINSTALLMODE \"" + common::ToUtf8(letters) + "\" is not valid: '" +
         common::ToUtf8(std::u16string_view(&unknown, 1)) +
         "' is not a reinstall mode (the modes are p, o, e, d, c, a, u, m, s and v).";
}

NeededFacts FactsNeeded(const ReinstallMode& mode, const PackageFile& package) {
  NeededFacts needed;
  if (mode.all) return needed;
  if (mode.checksum) (package.has_hash ? needed.hash : needed.size) = true;
  if (ComparesVersions(mode)) {
    if (package.version) needed.version = true;
    else if (package.has_hash) needed.hash = true;
  }
  return needed;
}

bool ReinstallRewrites(const ReinstallMode& mode, const PackageFile& package, const InstalledFile& installed) {
  if (!installed.exists || mode.all) return true;
  if (mode.checksum && BytesDiffer(package, installed)) return true;
  if (!ComparesVersions(mode)) return false;
  if (package.version) return VersionRewrites(mode, *package.version, installed);
  return package.has_hash && !installed.hash_matches;
}

}  // namespace winhost::files
