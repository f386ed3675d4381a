// The resource compiler refuses what it cannot compile, saying where and why,
// and writes nothing then.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::WriteFile;

// One scratch folder is reused by every case. The out.cpp check therefore depends on each case
// failing before writing. Because ASSERT is not used, a case that wrote the file would also fail
// every later one.
TEST(ResourceCompiler, RejectsScriptsOutsideItsSubsetWithTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"#include \"setup.h\"\n", "line 1: preprocessor directives are not supported"},
      {"\n1000 RCDATA \"missing.bin\"\n", ":2: cannot find missing.bin"},
      {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "line 4: string 1 is defined twice"},
      {"STRINGTABLE BEGIN\n 1 \"open\nEND\n", "line 2: string is not closed"},
      {"IDR_PACKAGE RCDATA \"x\"\n", "line 1: unsupported statement 'IDR_PACKAGE'"},
      {"1 DIALOG 0, 0, 10, 10\n", "line 1: unsupported resource type 'DIALOG'"},
      {"/* open\n", "line 1: comment is not closed"},
      {"1 RCDATA { 1, 2\n", "data block is not closed"},
      {"LANGUAGE LANG_KLINGON, 1\n", "unknown language value 'LANG_KLINGON'"},
      {"STRINGTABLE BEGIN 70000 \"x\" END\n", "expected a string id"},
      {"1 RCDATA { 0x1FFFFFFFF }\n", "not a number"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // bad.rc is overwritten for each case.
    WriteFile(dir / "bad.rc", c.script);
    const auto result = test_support::Run({test_support::BuildDir() + "/bin/winhost_rc", "-o", dir / "out.cpp", dir / "bad.rc"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(test_support::FileExists(dir / "out.cpp"));
  }
}

// Without -I the compiler cannot find the data file and exits with 1. With -I it succeeds. The
// depfile escapes the space in "data file.bin" with a backslash. A command with no input script
// exits with 2 instead.
TEST(ResourceCompiler, FindsFilesInTheIncludeFoldersAndListsThemAsDependencies) {
  TempDir dir;
  WriteFile(dir / "script.rc", "1 RCDATA \"data file.bin\"\n");
  // The data file sits only in inc, so the first run cannot find it beside the script.
  mkdir((dir / "inc").c_str(), 0700);
  WriteFile(dir / "inc/data file.bin", "x");
  const std::string compiler = test_support::BuildDir() + "/bin/winhost_rc";
  EXPECT_EQ(test_support::Run({compiler, "-o", dir / "out.cpp", dir / "script.rc"}).exit_code, 1);
  const auto result = test_support::Run({compiler, "-I", dir / "inc", "--depfile", dir / "out.d", "-o", dir / "out.cpp", dir / "script.rc"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(test_support::ReadFile(dir / "out.d").find("inc/data\\ file.bin"), std::string::npos);
  EXPECT_NE(test_support::ReadFile(dir / "out.cpp").find(".incbin"), std::string::npos);
  EXPECT_EQ(test_support::Run({compiler, "-o", dir / "out.cpp"}).exit_code, 2);
}

}  // namespace
