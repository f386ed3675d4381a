// The shell's path functions: the platform's behaviour, with '/' as a
// separator too on the host.
#include <gtest/gtest.h>

#include "common/text.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

std::u16string Buffer(const std::u16string& text) {
  std::u16string buffer(win::MAX_PATH + 8, u'\0');
  buffer.replace(0, text.size(), text);
  return buffer;
}
std::u16string Text(const std::u16string& buffer) { return std::u16string(buffer.c_str()); }
std::string Utf8(std::u16string_view text) { return common::ToUtf8(text); }

TEST(Paths, RemoveFileSpec) {
  struct Case {
    std::u16string in, out;
    win::BOOL removed;
  };
  const Case cases[] = {
      {u"Q:\\", u"Q:\\", 0},          {u"Q:", u"Q:", 0},
      {u"Q:\\test1\\test2", u"Q:\\test1", 1},  {u"Q:\\test1\\test2\\", u"Q:\\test1\\test2", 1},
      {u"Q:\\test1\\test2\\\\", u"Q:\\test1\\test2", 1}, {u"Q:\\test1\\\\test2", u"Q:\\test1", 1},
      {u"Q:\\\\test1", u"Q:\\", 1},   {u"Q:/test1\\test2", u"Q:/test1", 1},
      {u"", u"", 0},                  {u"\\", u"\\", 0},
      {u"\\a", u"\\", 1},             {u"\\a\\b", u"\\a", 1},
      {u"\\\\", u"\\\\", 0},          {u"\\\\a", u"\\\\", 1},
      {u"\\\\a\\", u"\\\\a", 1},      {u"\\\\a\\b", u"\\\\a", 1},
      {u"\\\\a\\b\\c", u"\\\\a\\b", 1}, {u"test", u"", 1},
      {u"\\\\?\\Q:\\a", u"\\\\?\\Q:\\", 1},
      // '/' separates on the host
      {u"/tmp/a/b", u"/tmp/a", 1},    {u"/tmp/a/b/", u"/tmp/a/b", 1},
      {u"/", u"/", 0},                {u"/a", u"/", 1},
      {u"Q:/test1/test2", u"Q:/test1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.in));
    auto buffer = Buffer(c.in);
    EXPECT_EQ(win::PathRemoveFileSpecW(buffer.data()), c.removed);
    EXPECT_EQ(Text(buffer), c.out);
  }
}

TEST(Paths, FileNameAndExtension) {
  struct Case {
    std::u16string path, file_name, extension, without_extension;
  };
  const Case cases[] = {
      {u"C:\\dir\\file.msi", u"file.msi", u".msi", u"C:\\dir\\file"},
      {u"C:\\dir\\", u"dir\\", u"", u"C:\\dir\\"},
      {u"C:file", u"file", u"", u"C:file"},
      {u"\\\\srv\\share", u"share", u"", u"\\\\srv\\share"},
      {u"file.txt.doc", u"file.txt.doc", u".doc", u"file.txt"},
      {u"a. ", u"a. ", u"", u"a. "},
      {u"my.file x", u"my.file x", u"", u"my.file x"},
      {u"dir.d\\file", u"file", u"", u"dir.d\\file"},
      {u"dir.d/file", u"file", u"", u"dir.d/file"},
      {u"a.", u"a.", u".", u"a"},
      {u".a.b.", u".a.b.", u".", u".a.b"},
      {u"/tmp/Tessaly20.msi", u"Tessaly20.msi", u".msi", u"/tmp/Tessaly20"},
      {u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(std::u16string(win::PathFindFileNameW(c.path.c_str())), c.file_name);
    EXPECT_EQ(std::u16string(win::PathFindExtensionW(c.path.c_str())), c.extension);
    auto buffer = Buffer(c.path);
    win::PathRemoveExtensionW(buffer.data());
    EXPECT_EQ(Text(buffer), c.without_extension);
    buffer = Buffer(c.path);
    win::PathStripPathW(buffer.data());
    EXPECT_EQ(Text(buffer), c.file_name);
  }
  EXPECT_EQ(win::PathFindExtensionW(nullptr), nullptr);
}

TEST(Paths, AddAndRenameExtension) {
  struct Case {
    std::u16string path;
    const char16_t* extension;
    std::u16string added;
    win::BOOL add_result;
    std::u16string renamed;
  };
  const Case cases[] = {
      {u"file.doc", u".txt", u"file.doc", 0, u"file.txt"},
      {u"file", u".txt", u"file.txt", 1, u"file.txt"},
      {u"", u".txt", u".txt", 1, u".txt"},
      {u"file", nullptr, u"file.exe", 1, u"file"},
      {u"C:\\1.exe", u"", u"C:\\1.exe", 0, u"C:\\1"},
      {u"Tessaly20", u".log", u"Tessaly20.log", 1, u"Tessaly20.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    auto buffer = Buffer(c.path);
    EXPECT_EQ(win::PathAddExtensionW(buffer.data(), c.extension), c.add_result);
    EXPECT_EQ(Text(buffer), c.added);
    buffer = Buffer(c.path);
    if (c.extension) {
      EXPECT_TRUE(win::PathRenameExtensionW(buffer.data(), c.extension));
      EXPECT_EQ(Text(buffer), c.renamed);
    }
  }
  auto long_path = Buffer(std::u16string(win::MAX_PATH - 3, u'a'));
  EXPECT_FALSE(win::PathAddExtensionW(long_path.data(), u".txt"));
}

TEST(Paths, BackslashesAndQuotes) {
  struct Case {
    std::u16string in, added, removed;
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u" ", u" /", u" "},
      {u"one\\two", u"one\\two\\", u"one\\two"},
      {u"C:\\one\\", u"C:\\one\\", u"C:\\one"},
      {u"C:\\", u"C:\\", u"C:\\"},
      {u"\\", u"\\", u"\\"},
      {u"\\\\", u"\\\\", u"\\\\"},
      {u"C:\\a\\\\", u"C:\\a\\\\", u"C:\\a\\"},
      {u"\\\\a\\", u"\\\\a\\", u"\\\\a"},
      {u"/tmp/a", u"/tmp/a/", u"/tmp/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.in));
    auto buffer = Buffer(c.in);
    const auto* end = win::PathAddBackslashW(buffer.data());
    EXPECT_EQ(Text(buffer), c.added);
    EXPECT_EQ(end, buffer.data() + c.added.size());
    buffer = Buffer(c.in);
    win::PathRemoveBackslashW(buffer.data());
    EXPECT_EQ(Text(buffer), c.removed);
  }
  auto full = Buffer(std::u16string(win::MAX_PATH - 1, u'a'));
  win::SetLastError(77);
  EXPECT_EQ(win::PathAddBackslashW(full.data()), nullptr);
  EXPECT_EQ(win::GetLastError(), 77u);

  const std::pair<std::u16string, std::u16string> quotes[] = {
      {u"C:\\Program Files\\a.msi", u"\"C:\\Program Files\\a.msi\""}, {u"noblank", u"noblank"}, {u"", u""}};
  for (const auto& [in, out] : quotes) {
    auto buffer = Buffer(in);
    EXPECT_EQ(win::PathQuoteSpacesW(buffer.data()), in != out ? win::TRUE : win::FALSE);
    EXPECT_EQ(Text(buffer), out);
  }
}

TEST(Paths, CombineAppendAndCanonicalize) {
  struct Case {
    const char16_t* folder;
    const char16_t* file;
    const char16_t* combined;  // nullptr: fails
  };
  const Case cases[] = {
      {u"C:\\", u"one\\two\\three", u"C:\\one\\two\\three"},
      {u"C:", u"one\\two\\three", u"C:\\one\\two\\three"},
      {u"C:\\", u"\\one\\two\\three", u"C:\\one\\two\\three"},
      {u"C:\\", u"one\\..\\two\\.\\three", u"C:\\two\\three"},
      {u"C:\\", u"..", u"C:\\"},
      {u"C:\\", nullptr, u"C:\\"},
      {u"C:\\", u"", u"C:\\"},
      {u"", u"", u"\\"},
      {nullptr, u"one\\two\\three", u"one\\two\\three"},
      {nullptr, u"", u"\\"},
      {nullptr, nullptr, nullptr},
      {u"C:\\/\\/", u"\\one\\two\\three\\", u"C:\\one\\two\\three\\"},
      {u"/tmp/dl", u"Tessaly20.msi", u"/tmp/dl/Tessaly20.msi"},
      {u"/tmp/dl/", u"../x/./y", u"/tmp/x/y"},
      {u"/tmp", u"/etc/hosts", u"/etc/hosts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(common::View(c.folder)) + " + " + Utf8(common::View(c.file)));
    auto buffer = Buffer(u"junk");
    const auto* result = win::PathCombineW(buffer.data(), c.folder, c.file);
    EXPECT_EQ(result != nullptr, c.combined != nullptr);
    EXPECT_EQ(Text(buffer), common::View(c.combined));
  }
  const std::u16string long_name(win::MAX_PATH, u'x');
  auto buffer = Buffer(u"junk");
  EXPECT_EQ(win::PathCombineW(buffer.data(), u"C:\\", long_name.c_str()), nullptr);
  EXPECT_EQ(Text(buffer), u"");

  const std::tuple<std::u16string, const char16_t*, std::u16string, win::BOOL> appends[] = {
      {u"C:\\one", u"two\\three", u"C:\\one\\two\\three", 1},
      {u"C:\\one\\", u"two\\three", u"C:\\one\\two\\three", 1},
      {u"C:\\one", u"\\two\\three", u"C:\\one\\two\\three", 1},
      {u"C:\\one", u"two\\three\\", u"C:\\one\\two\\three\\", 1},
      {u"C:\\one", u"", u"C:\\one", 1},
      {u"", u"two\\three", u"two\\three", 1},
      {u"", u"", u"\\", 1},
      {u"C:\\one", nullptr, u"C:\\one", 0},
      {u"C: \\ one ", u"two", u"C: \\ one \\two", 1},
      {u"..\\path1\\path2", u"path3", u"\\path1\\path2\\path3", 1},
      {u"/home/u/Desktop", u"Tessaly20.log", u"/home/u/Desktop/Tessaly20.log", 1},
  };
  for (const auto& [path, more, expected, result] : appends) {
    SCOPED_TRACE(Utf8(path));
    auto appended = Buffer(path);
    EXPECT_EQ(win::PathAppendW(appended.data(), more), result);
    EXPECT_EQ(Text(appended), expected);
  }

  const std::pair<std::u16string, std::u16string> canonical[] = {
      {u"", u"\\"},
      {u"C:\\", u"C:\\"},
      {u" ", u" "},
      {u"one\\two", u"one\\two"},
      {u"C:\\one\\.\\..\\two\\three\\..", u"C:\\two"},
      {u"A:\\n1\\.\\n2\\..\\n3", u"A:\\n1\\n3"},
      {u"A:\\n1\\..\\n2\\.\\n3", u"A:\\n2\\n3"},
      {u"C:\\..", u"C:\\"},
      {u"\\\\srv\\share\\..", u"\\\\srv\\share"},
      {u"/tmp/./a/../b", u"/tmp/b"},
  };
  for (const auto& [in, out] : canonical) {
    SCOPED_TRACE(Utf8(in));
    auto canon = Buffer(u"");
    EXPECT_TRUE(win::PathCanonicalizeW(canon.data(), in.c_str()));
    EXPECT_EQ(Text(canon), out);
  }
  win::SetLastError(0);
  EXPECT_FALSE(win::PathCanonicalizeW(nullptr, u"x"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  auto too_long = Buffer(u"");
  EXPECT_FALSE(win::PathCanonicalizeW(too_long.data(), std::u16string(win::MAX_PATH, u'a').c_str()));
}

TEST(Paths, RelativePathTo) {
  constexpr win::DWORD kDir = win::FILE_ATTRIBUTE_DIRECTORY, kFile = win::FILE_ATTRIBUTE_NORMAL;
  struct Case {
    const char16_t* from;
    win::DWORD from_attributes;
    const char16_t* to;
    win::DWORD to_attributes;
    const char16_t* relative;  // nullptr: no relative path
  };
  const Case cases[] = {
      {u"c:\\FolderA\\FolderB\\FolderC", kDir, u"c:\\FolderA\\FolderD\\FolderE", kDir, u"..\\..\\FolderD\\FolderE"},
      {u"\\FolderA\\FolderB\\FolderC", kDir, u"\\FolderA\\FolderD\\FolderE", kDir, u"..\\..\\FolderD\\FolderE"},
      {u"c:\\FolderA\\FolderB", kDir, u"a:\\FolderA\\FolderB", kDir, nullptr},
      {u"\\\\FolderA\\FolderB", kDir, u"\\\\FolderC\\FolderD", kDir, nullptr},
      {u"c:\\a\\b\\path", kDir, u"c:\\a\\x\\y\\file", kFile, u"..\\..\\x\\y\\file"},
      {u"C:\\a\\b", kDir, u"C:\\a\\b\\f.msi", kFile, u".\\f.msi"},
      {u"C:\\a\\b", kDir, u"C:\\a\\b", kDir, u"."},
      {u"C:\\a\\b\\c", kDir, u"C:\\a\\b", kDir, u".."},
      {u"\\\\srv\\sh\\x", kDir, u"\\\\srv\\sh\\y\\f.msi", kFile, u"..\\y\\f.msi"},
      {u"C:", kDir, u"D:", kDir, nullptr},
      {u"/tmp/a/b", kDir, u"/tmp/a/c/f.msi", kFile, u"../c/f.msi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.from) + " -> " + Utf8(c.to));
    auto buffer = Buffer(u"junk");
    EXPECT_EQ(win::PathRelativePathToW(buffer.data(), c.from, c.from_attributes, c.to, c.to_attributes),
              c.relative ? win::TRUE : win::FALSE);
    EXPECT_EQ(Text(buffer), common::View(c.relative));
  }
}

TEST(Paths, IsUrl) {
  for (const char16_t* url : {u"http://foo/bar", u"foo://foo/bar", u"bogusscheme:", u"http:partial",
                              u"HTTP://www.winehq.org", u"file://does_not_exist.txt", u"about:blank"})
    EXPECT_TRUE(win::PathIsURLW(url)) << Utf8(url);
  for (const char16_t* path : {u"c:\\foo\\bar", u"c:/foo/bar", u"foo\\bar", u"foo.bar", u"www.winehq.org",
                               u" http://www.winehq.org", u"", u"/tmp/x:y"})
    EXPECT_FALSE(win::PathIsURLW(path)) << Utf8(path);
  EXPECT_FALSE(win::PathIsURLW(nullptr));
}

}  // namespace
