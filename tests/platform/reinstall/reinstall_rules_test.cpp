// The reinstall modes as tables: which letters parse, and which installed
// files each mode writes again.
#include <gtest/gtest.h>

#include "common/text.h"
#include "files/registry_rows.h"
#include "files/reinstall_rules.h"

namespace {

using winhost::files::FileVersion;
using winhost::files::InstalledFile;
using winhost::files::PackageFile;
using winhost::files::ParseReinstallMode;
using winhost::files::ReinstallMode;

ReinstallMode Mode(std::u16string_view letters) {
  char16_t unknown = 0;
  const auto mode = ParseReinstallMode(letters, &unknown);
  EXPECT_TRUE(mode) << common::ToUtf8(letters);
  return mode.value_or(ReinstallMode{});
}

TEST(ReinstallMode, LettersInAnyCaseAndTheFirstUnknownOne) {
  struct Case {
    std::u16string_view letters;
    bool valid;
    char16_t unknown;
  } cases[] = {
      {u"poedcaumsv", true, 0}, {u"VAMUS", true, 0}, {u"omus", true, 0}, {u"", true, 0},
      {u"omusx", false, u'x'},  {u"o mus", false, u' '}, {u"1", false, u'1'}, {u"Zp", false, u'Z'},
  };
  for (const Case& c : cases) {
    char16_t unknown = 0;
    const auto mode = ParseReinstallMode(c.letters, &unknown);
    EXPECT_EQ(mode.has_value(), c.valid) << common::ToUtf8(c.letters);
    if (!c.valid) {
      EXPECT_EQ(unknown, c.unknown) << common::ToUtf8(c.letters);
    }
  }
  const ReinstallMode vamus = Mode(u"vAmUs");
  EXPECT_TRUE(vamus.recache && vamus.all && vamus.machine_registry && vamus.user_registry && vamus.shortcuts);
  EXPECT_FALSE(vamus.missing || vamus.older || vamus.equal_or_older || vamus.different || vamus.checksum);
  EXPECT_EQ(winhost::files::InvalidReinstallModeMessage(u"omusx", u'x'),
            "REINSTALLMODE \"omusx\" is not valid: 'x' is not a reinstall mode "
            "(the modes are p, o, e, d, c, a, u, m, s and v).");
}

// The rule for one file: the package's row (versioned or not, with a hash
// or not) against what lies on disk.
TEST(ReinstallRewrites, Table) {
  constexpr FileVersion v1{1, 0, 0, 0}, v2{2, 0, 0, 0}, v3{3, 0, 0, 0};
  const PackageFile versioned{v2, false}, hashed{std::nullopt, true}, plain{std::nullopt, false};
  const InstalledFile missing{};
  const auto disk = [](std::optional<FileVersion> version, bool size_matches, bool hash_matches) {
    return InstalledFile{true, size_matches, version, hash_matches};
  };
  struct Case {
    const char* what;
    std::u16string_view mode;
    PackageFile package;
    InstalledFile installed;
    bool rewrites;
  } cases[] = {
      // A missing file comes back in every mode.
      {"missing", u"p", versioned, missing, true},
      {"missing", u"o", plain, missing, true},
      {"missing", u"mus", hashed, missing, true},
      // p: nothing else.
      {"older", u"p", versioned, disk(v1, false, false), false},
      {"changed", u"p", hashed, disk({}, false, false), false},
      // o: an older version, or none, on disk.
      {"older", u"o", versioned, disk(v1, true, true), true},
      {"equal", u"o", versioned, disk(v2, false, false), false},
      {"newer", u"o", versioned, disk(v3, false, false), false},
      {"unversioned on disk", u"o", versioned, disk({}, true, true), true},
      // e: equal or older.
      {"older", u"e", versioned, disk(v1, true, true), true},
      {"equal", u"e", versioned, disk(v2, true, true), true},
      {"newer", u"e", versioned, disk(v3, true, true), false},
      // d: any other version.
      {"older", u"d", versioned, disk(v1, true, true), true},
      {"equal", u"d", versioned, disk(v2, false, false), false},
      {"newer", u"d", versioned, disk(v3, true, true), true},
      // Unversioned files under o, e and d: by hash when the package has one.
      {"hash differs", u"o", hashed, disk({}, true, false), true},
      {"hash matches", u"e", hashed, disk({}, false, true), false},
      {"no hash, changed", u"d", plain, disk({}, false, false), false},
      {"no hash, changed", u"omus", plain, disk({}, false, false), false},
      // c: the hash when there is one, else the size.
      {"hash differs", u"c", hashed, disk({}, true, false), true},
      {"hash matches", u"c", hashed, disk({}, false, true), false},
      {"size differs", u"c", plain, disk({}, false, false), true},
      {"size matches", u"c", plain, disk({}, true, false), false},
      {"versioned, size differs", u"c", versioned, disk(v2, false, true), true},
      {"versioned, newer, same size", u"c", versioned, disk(v3, true, true), false},
      // a: everything.
      {"newer", u"a", versioned, disk(v3, true, true), true},
      {"no hash, same", u"a", plain, disk({}, true, true), true},
      // Letters add up.
      {"newer, size differs", u"oc", versioned, disk(v3, false, false), true},
      {"hash differs", u"pe", hashed, disk({}, true, false), true},
      // Registry and cache letters alone write no existing file.
      {"older", u"vmus", versioned, disk(v1, false, false), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(winhost::files::ReinstallRewrites(Mode(c.mode), c.package, c.installed), c.rewrites)
        << c.what << " under " << common::ToUtf8(c.mode);
}

// Only the facts a mode looks at are gathered (hashing and reading versions
// cost a read of the file).
TEST(ReinstallRewrites, GathersOnlyTheFactsTheModeNeeds) {
  const PackageFile versioned{FileVersion{2, 0, 0, 0}, false}, versioned_hashed{FileVersion{2, 0, 0, 0}, true},
      hashed{std::nullopt, true}, plain{std::nullopt, false};
  struct Case {
    std::u16string_view mode;
    PackageFile package;
    bool size, version, hash;
  } cases[] = {
      {u"a", versioned, false, false, false}, {u"p", hashed, false, false, false},
      {u"o", versioned, false, true, false},  {u"o", hashed, false, false, true},
      {u"o", plain, false, false, false},     {u"c", plain, true, false, false},
      {u"c", hashed, false, false, true},     {u"oc", versioned_hashed, false, true, true},
      {u"ac", hashed, false, false, false},
  };
  for (const Case& c : cases) {
    const auto needed = winhost::files::FactsNeeded(Mode(c.mode), c.package);
    EXPECT_EQ(needed.size, c.size) << common::ToUtf8(c.mode);
    EXPECT_EQ(needed.version, c.version) << common::ToUtf8(c.mode);
    EXPECT_EQ(needed.hash, c.hash) << common::ToUtf8(c.mode);
  }
}

// m and u choose values by the hive they land in: by-scope (-1) and classes
// (0) rows follow the installation's scope.
TEST(ReinstallWritesValue, ByTheHiveTheValueGoesTo) {
  struct Case {
    int root;
    bool per_machine;
    std::u16string_view mode;
    bool writes;
  } cases[] = {
      {2, true, u"m", true},   {2, false, u"m", true},  {2, true, u"u", false},
      {1, true, u"u", true},   {1, false, u"m", false}, {-1, true, u"m", true},
      {-1, false, u"m", false}, {-1, false, u"u", true}, {0, true, u"m", true},
      {0, true, u"u", false},  {0, false, u"u", true},  {2, true, u"oa", false},
      {1, false, u"mu", true},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto operation = winhost::files::OperationOf({c.root, u"Software\\T", u"n", u"v", false}, c.per_machine, &error);
    ASSERT_TRUE(operation) << error;
    EXPECT_EQ(winhost::files::ReinstallWritesValue(*operation, Mode(c.mode)), c.writes)
        << "root " << c.root << (c.per_machine ? " per machine " : " per user ") << common::ToUtf8(c.mode);
  }
}

}  // namespace
