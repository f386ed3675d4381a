// The product install's command line and the path pieces of the package
// operations, as tables.
#include <gtest/gtest.h>

#include "package/msi_package.h"
#include "package/package_paths.h"

namespace {

// States 1, 3 and 5 ask for a full reinstall; every other state listed, including 0, 2, 4 and the
// negative ones, gives no reinstall text. The admin flag appends ACTION=ADMIN, with a leading
// space only when reinstall text comes before it.
TEST(BuildCommandLine, ReinstallForPresentProductsAndAdministrativeAction) {
  struct Case {
    int state;
    bool admin;
    std::u16string expected;
  } cases[] = {
      {1, false, u"REINSTALL=ALL REINSTALLMODE=vamus"},  {3, false, u"REINSTALL=ALL REINSTALLMODE=vamus"},
      {5, false, u"REINSTALL=ALL REINSTALLMODE=vamus"},  {2, false, u""},
      {-1, false, u""},                                  {-2, false, u""},
      {0, false, u""},                                   {4, false, u""},
      {5, true, u"REINSTALL=ALL REINSTALLMODE=vamus ACTION=ADMIN"},
      {2, true, u"ACTION=ADMIN"},                        {-1, true, u"ACTION=ADMIN"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildCommandLine(c.state, c.admin), c.expected) << c.state << " " << c.admin;
}

// Join collapses any run of trailing separators on folder and a leading separator on name into one
// separator of the folder's own kind. An empty folder or name returns the other part unchanged.
TEST(PackagePaths, JoinFolderOfAndFileNameOf) {
  struct Join {
    std::u16string folder, name, expected;
  } joins[] = {
      {u"C:\\A", u"b.msi", u"C:\\A\\b.msi"}, {u"C:\\A\\", u"b.msi", u"C:\\A\\b.msi"},
      {u"C:\\A\\\\", u"b.msi", u"C:\\A\\b.msi"}, {u"/a", u"b.msi", u"/a/b.msi"},
      {u"/a/", u"b.msi", u"/a/b.msi"},          {u"", u"b.msi", u"b.msi"},
      {u"C:\\A", u"", u"C:\\A"},               {u"C:\\A", u"\\b.msi", u"C:\\A\\b.msi"},
  };
  for (const Join& j : joins) EXPECT_EQ(package_paths::Join(j.folder, j.name), j.expected);
  struct Split {
    std::u16string path, folder, name;
  } splits[] = {
      {u"C:\\A\\b.msi", u"C:\\A", u"b.msi"}, {u"C:\\b.msi", u"C:\\", u"b.msi"}, {u"/tmp/b.msi", u"/tmp", u"b.msi"},
      {u"/b.msi", u"/", u"b.msi"},           {u"b.msi", u"", u"b.msi"},         {u"C:\\A\\", u"C:\\A", u""},
  };
  for (const Split& s : splits) {
    EXPECT_EQ(package_paths::FolderOf(s.path), s.folder);
    EXPECT_EQ(package_paths::FileNameOf(s.path), s.name);
  }
}

// Only the last path component is returned. Escapes made of % and two hex digits are decoded (%20
// becomes a space, %41 becomes A), while incomplete or non-hex escapes are kept as they are. A
// result that contains a space is wrapped in double quotes.
TEST(PackagePaths, SourceFileNamePartUnescapesAndQuotes) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"Tessaly20.msi", u"Tessaly20.msi"},
      {u"http://host/files/Tessaly%2020.msi", u"\"Tessaly 20.msi\""},
      {u"C:\\dl\\My Package.msi", u"\"My Package.msi\""},
      {u"a%4", u"a%4"},
      {u"a%zz.msi", u"a%zz.msi"},
      {u"%41.msi", u"A.msi"},
  };
  for (const Case& c : cases) EXPECT_EQ(package_paths::SourceFileNamePart(c.in), c.out);
}

}  // namespace
