// The reinstall modes and the per-file rule, as tables: one row per letter.
#include "files/reinstall_rules.h"

#include "common/text.h"

namespace winhost::files {
namespace {

// Ties one REINSTALLMODE letter to the flag it sets, through a pointer to member.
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

// ByVersion ORs every enabled rule. Under "od", for example, a file is rewritten when the disk
// version is older or merely different.
const VersionRule kVersionRules[] = {
    {&ReinstallMode::older, [](const FileVersion& disk, const FileVersion& package) { return disk < package; }},
    {&ReinstallMode::equal_or_older,
     [](const FileVersion& disk, const FileVersion& package) { return disk <= package; }},
    {&ReinstallMode::different, [](const FileVersion& disk, const FileVersion& package) { return disk != package; }},
};

bool ComparesVersions(const ReinstallMode& mode) { return mode.older || mode.equal_or_older || mode.different; }

std::string Text(const FileVersion& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
         std::to_string(version[3]);
}

ReinstallDecision ByVersion(const ReinstallMode& mode, const FileVersion& in_package, const InstalledFile& installed) {
  if (!installed.version) return {true, "the file on disk has no version; the package's has " + Text(in_package)};
  const FileVersion& on_disk = *installed.version;
  const char* relation = on_disk < in_package ? "older than" : on_disk == in_package ? "the same as" : "newer than";
  ReinstallDecision decision{false, "the version on disk, " + Text(on_disk) + ", is " + relation + " the package's, " +
                                        Text(in_package)};
  for (const VersionRule& rule : kVersionRules)
    decision.rewrite = decision.rewrite || (mode.*rule.flag && rule.rewrites(on_disk, in_package));
  return decision;
}

// The hash is preferred, and the size is used only when the package has no hash.
ReinstallDecision ByBytes(const PackageFile& package, const InstalledFile& installed) {
  if (package.has_hash)
    return installed.hash_matches ? ReinstallDecision{false, "its MD5 is the package's"}
                                  : ReinstallDecision{true, "its MD5 differs from the package's"};
  return installed.size_matches ? ReinstallDecision{false, "its size is the package's"}
                                : ReinstallDecision{true, "its size differs from the package's"};
}

}  // namespace

// Only ASCII capitals are folded to lower case. The first unknown character is reported as written
// and fails the whole parse. Repeated letters are harmless, and empty text gives a mode with every
// flag off.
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

// Under "a" nothing is gathered, because every existing file is rewritten. "c" needs the hash when
// the package has one, otherwise the size. The version modes need the disk version for a versioned
// file, or the hash for an unversioned file that has one.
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

ReinstallDecision DecideReinstall(const ReinstallMode& mode, const PackageFile& package,
                                  const InstalledFile& installed) {
  // The order matters: a missing file first, then "a". Under "c" a byte mismatch rewrites at once,
  // and matching bytes still leave the version modes to decide. So "co" with matching bytes still
  // rewrites an older version.
  if (!installed.exists) return {true, "it is missing"};
  if (mode.all) return {true, "every file is reinstalled"};
  if (mode.checksum)
    if (ReinstallDecision bytes = ByBytes(package, installed); bytes.rewrite) return bytes;
  // With no version mode ("p", "us", or "c" alone with matching bytes), a present file stays.
  // Under "c" the reason names the matching size or hash.
  if (!ComparesVersions(mode)) return {false, mode.checksum ? ByBytes(package, installed).reason : "it is present"};
  if (package.version) return ByVersion(mode, *package.version, installed);
  if (package.has_hash) return ByBytes(package, installed);
  // An unversioned file whose package has no hash is kept under every version mode.
  return {false, "it has no version and the package no hash of it, so changes to it are kept"};
}

bool ReinstallRewrites(const ReinstallMode& mode, const PackageFile& package, const InstalledFile& installed) {
  return DecideReinstall(mode, package, installed).rewrite;
}

}  // namespace winhost::files
