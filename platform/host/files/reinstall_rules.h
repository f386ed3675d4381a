// What a reinstall rewrites: the letters of REINSTALLMODE, and the rule
// that decides, from the package's row and the file on disk, whether an
// installed file is written again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_version.h"

namespace winhost::files {

/// The reinstall modes, one letter each (case does not matter).
struct ReinstallMode {
  bool missing = false;         ///< p: only files that are missing
  bool older = false;           ///< o: missing, or an older version on disk
  bool equal_or_older = false;  ///< e: missing, or an equal or older version
  bool different = false;       ///< d: missing, or any other version
  bool checksum = false;        ///< c: missing, or the bytes differ from the package's
  bool all = false;             ///< a: every file
  bool user_registry = false;   ///< u: values that go to the user's hive
  bool machine_registry = false;  ///< m: values that go to the machine's hive
  bool shortcuts = false;       ///< s: shortcuts
  bool recache = false;         ///< v: the cached package is replaced by the one being run
};

/// What REINSTALL without REINSTALLMODE means.
inline constexpr std::u16string_view kDefaultReinstallMode = u"omus";

/// The modes of a REINSTALLMODE value; nullopt with `unknown` set to the
/// first character that is no mode.
std::optional<ReinstallMode> ParseReinstallMode(std::u16string_view letters, char16_t* unknown);

/// The log line for a REINSTALLMODE value that does not parse.
std::string InvalidReinstallModeMessage(std::u16string_view letters, char16_t unknown);

/// The 128-bit MD5 of a file's bytes, as four little-endian 32-bit parts.
using FileHash = std::array<std::uint32_t, 4>;

/// What the package says of one of its files.
struct PackageFile {
  std::optional<FileVersion> version;  ///< nullopt: an unversioned file
  bool has_hash = false;               ///< the package has a hash of its bytes
};

/// What is known of the installed file; the optional parts are filled only
/// when `FactsNeeded` asks for them.
struct InstalledFile {
  bool exists = false;
  bool size_matches = false;
  std::optional<FileVersion> version;  ///< of the file on disk
  bool hash_matches = false;
};

struct NeededFacts {
  bool size = false, version = false, hash = false;
};

/// Which facts of an existing file the rule needs in `mode`, so that the
/// costly ones (reading the version, hashing) are gathered only then.
NeededFacts FactsNeeded(const ReinstallMode& mode, const PackageFile& package);

/// Whether a reinstall in `mode` writes the file again.  A missing file
/// always comes back.  A versioned file replaces one without a version
/// under o, e and d; an unversioned one is rewritten under o, e and d only
/// when the package has its hash and the bytes differ, so that a user's
/// changes to a data file without one survive a repair.
bool ReinstallRewrites(const ReinstallMode& mode, const PackageFile& package, const InstalledFile& installed);

/// The same decision with its reason, for the log ("the version on disk,
/// 3.0.0.0, is newer than the package's, 2.0.0.0").
struct ReinstallDecision {
  bool rewrite = false;
  std::string reason;
};
ReinstallDecision DecideReinstall(const ReinstallMode& mode, const PackageFile& package,
                                  const InstalledFile& installed);

}  // namespace winhost::files
