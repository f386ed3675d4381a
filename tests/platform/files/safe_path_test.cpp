// Table names to host paths: nothing a table says may leave its folder.
#include "files/safe_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using winhost::files::IsWithin;
using winhost::files::JoinUnder;
using winhost::files::PickName;

namespace {

// nullopt in expected means JoinUnder must refuse the relative path.
struct JoinCase {
  const char16_t* relative;
  std::optional<std::string> expected;  // nullopt: refused
};

// Backslashes and slashes both separate, and dot and empty components drop out. Any .. is refused,
// even sub/../file.txt, which would stay inside. Dot-only names, a dot name with a trailing space,
// rooted paths, drive letters, colons and line breaks are refused too.
TEST(JoinUnder, KeepsEveryPathInsideTheFolder) {
  const JoinCase cases[] = {
      {u"file.txt", "/base/file.txt"},
      {u"sub\\file.txt", "/base/sub/file.txt"},
      {u"sub/deeper/file.txt", "/base/sub/deeper/file.txt"},
      {u".\\file.txt", "/base/file.txt"},
      {u"sub\\\\file.txt", "/base/sub/file.txt"},
      {u"", "/base"},
      {u"..\\evil.txt", std::nullopt},
      {u"sub\\..\\..\\evil.txt", std::nullopt},
      {u"sub/../file.txt", std::nullopt},
      {u"..", std::nullopt},
      {u"...", std::nullopt},
      {u".. ", std::nullopt},
      {u"\\etc\\passwd", std::nullopt},
      {u"/etc/passwd", std::nullopt},
      {u"C:\\Windows\\evil.dll", std::nullopt},
      {u"C:evil.dll", std::nullopt},
      {u"file.txt:stream", std::nullopt},
      {u"line\nbreak", std::nullopt},
  };
  // Every accepted result is also checked with IsWithin, so the two functions must agree.
  for (const auto& c : cases) {
    const auto got = JoinUnder("/base", c.relative);
    const std::u16string relative = c.relative;
    EXPECT_EQ(got, c.expected) << std::string(relative.begin(), relative.end());
    if (got) {
      EXPECT_TRUE(IsWithin("/base", *got)) << *got;
    }
  }
}

// The folder's trailing slash is not doubled in the result.
TEST(JoinUnder, FolderWithTrailingSeparator) {
  EXPECT_EQ(JoinUnder("/base/", u"a.txt"), "/base/a.txt");
}

// The field is short|long. long_names takes the part after the bar, otherwise the part before it.
// A field without a bar serves both, and an empty long part falls back to the short name.
TEST(PickName, ShortAndLongNames) {
  struct Case {
    const char16_t* field;
    bool long_names;
    const char16_t* expected;
  } cases[] = {
      {u"README~1.TXT|Read me please.txt", true, u"Read me please.txt"},
      {u"README~1.TXT|Read me please.txt", false, u"README~1.TXT"},
      {u"plain.txt", true, u"plain.txt"},
      {u"plain.txt", false, u"plain.txt"},
      {u"SHORT|", true, u"SHORT"},
  };
  for (const auto& c : cases) EXPECT_EQ(PickName(c.field, c.long_names), std::u16string_view(c.expected));
}

// Containment works on whole components, so /basement is not inside /base. A .. in either argument
// is resolved before comparing, which is why /base/../etc is outside and /base/x/.. still contains
// /base/a.
TEST(IsWithin, ComparesWholeComponents) {
  struct Case {
    const char* folder;
    const char* path;
    bool within;
  } cases[] = {
      {"/base", "/base/a", true},         {"/base", "/base", true},
      {"/base/", "/base/a/b", true},      {"/base", "/basement/a", false},
      {"/base", "/base/../etc", false},   {"/base", "/other", false},
      {"/base/x/..", "/base/a", true},    {"/", "/anything", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWithin(c.folder, c.path), c.within) << c.folder << " " << c.path;
}

}  // namespace
