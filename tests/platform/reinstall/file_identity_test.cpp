// What identifies a file in a reinstall: the version resource of programs
// built by mingw-w64, the File table's version texts, and MD5 in four parts.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "files/file_identity.h"
#include "files/file_version.h"
#include "support/test_support.h"

namespace {

using winhost::files::FileVersion;
using Version = std::optional<FileVersion>;

// REINSTALL_PROGRAMS is a macro naming the directory of the prebuilt test programs.
std::string Program(const std::string& name) { return std::string(REINSTALL_PROGRAMS) + "/" + name; }

// A fixed-information block after a bare MZ stub, with no PE header.
std::string StubWithFixedInfo() {
  std::string bytes = "MZ";
  // The MZ stub is padded with zeros to 64 bytes, and the block follows straight after it.
  bytes.resize(64, '\0');
  for (std::uint32_t word : {0xFEEF04BDu, 0x00010000u, 0x00050006u, 0x00070008u})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  return bytes;
}

TEST(ReadFileVersion, ProgramsAndOtherFiles) {
  test_support::TempDir dir;
  const std::string v2 = test_support::ReadFile(Program("v2.exe"));
  test_support::WriteFile(dir / "truncated.exe", v2.substr(0, 1024));
  test_support::WriteFile(dir / "headers-only.exe", v2.substr(0, v2.size() / 2));
  test_support::WriteFile(dir / "text.txt", "not a program\n");
  test_support::WriteFile(dir / "mz.txt", "MZ");
  test_support::WriteFile(dir / "stub.exe", StubWithFixedInfo());
  // A copy of v2 with one byte changed at offset 0x3C, where an MZ image keeps the offset of its
  // PE header.
  std::string no_resources = v2;
  no_resources[0x3C] = '\x7F';  // the PE header moved out of the file
  test_support::WriteFile(dir / "bad-header.exe", no_resources);
  struct Case {
    std::string path;
    Version version;
  } cases[] = {
      {Program("v1.exe"), FileVersion{1, 0, 0, 0}},
      {Program("v2.exe"), FileVersion{2, 0, 0, 0}},
      {Program("v2b.exe"), FileVersion{2, 0, 0, 0}},
      {Program("v4w.exe"), FileVersion{4, 3, 2, 1}},  // PE32+
      {dir / "truncated.exe", std::nullopt},
      {dir / "text.txt", std::nullopt},
      {dir / "mz.txt", std::nullopt},
      {dir / "missing.exe", std::nullopt},
      {dir.path(), std::nullopt},
      {dir / "stub.exe", FileVersion{5, 6, 7, 8}},
  };
  // A missing file and a directory both give no version, just like non-program files.
  for (const Case& c : cases) EXPECT_EQ(winhost::files::ReadFileVersion(c.path), c.version) << c.path;
  // Cut or broken images give no version or the right one, never garbage.
  for (const char* name : {"headers-only.exe", "bad-header.exe"}) {
    const Version version = winhost::files::ReadFileVersion(dir / name);
    // Either result is accepted, but a wrong version is not.
    EXPECT_TRUE(!version || *version == (FileVersion{2, 0, 0, 0})) << name;
  }
}

TEST(PackageFileVersion, VersionsLanguagesAndCompanionKeys) {
  struct Case {
    std::u16string_view text;
    Version version;
  } cases[] = {
      {u"2.0.0.0", FileVersion{2, 0, 0, 0}}, {u"1.2", FileVersion{1, 2, 0, 0}}, {u"", std::nullopt},
      {u"1033", std::nullopt},               {u"0", std::nullopt},              {u"tool.exe", std::nullopt},
      {u"1.2.3.4.5", std::nullopt},          {u"1.70000", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(winhost::files::PackageFileVersion(c.text), c.version) << common::ToUtf8(c.text);
}

TEST(HashFile, FourLittleEndianPartsOfTheMd5) {
  test_support::TempDir dir;
  test_support::WriteFile(dir / "data.txt", "data\n");
  test_support::WriteFile(dir / "empty", "");
  struct Case {
    std::string path;
    std::optional<winhost::files::FileHash> hash;
  } cases[] = {
      {dir / "data.txt", winhost::files::FileHash{0xe4cd3761, 0xf7593c89, 0x815a006f, 0xe6e8d823}},
      {dir / "empty", winhost::files::FileHash{0xd98c1dd4, 0x04b2008f, 0x980980e9, 0x7e42f8ec}},
      {dir / "missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(winhost::files::HashFile(c.path), c.hash) << c.path;
}

}  // namespace
