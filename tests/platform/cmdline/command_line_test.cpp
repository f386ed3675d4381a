// Splitting command lines with the platform's rules, and the host process's
// own command line.
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

// Returns an empty vector when CommandLineToArgvW fails, so a failure shows up as a mismatch with
// the expected words rather than a crash. On success it also checks that the table ends with a
// null after the last word.
std::vector<std::u16string> Split(const char16_t* line) {
  int count = -1;
  win::LPWSTR* words = win::CommandLineToArgvW(line, &count);
  std::vector<std::u16string> result;
  if (!words) return result;
  for (int i = 0; i < count; ++i) result.emplace_back(words[i]);
  EXPECT_EQ(words[count], nullptr);
  win::LocalFree(words);
  return result;
}

TEST(CommandLine, SplitsWithThePlatformRules) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> words;
  };
  // Only spaces and tabs separate words, so CR and LF stay inside one. After the program name, 2n
  // backslashes before a quote give n backslashes and the quote toggles quoting, while 2n+1 give n
  // backslashes and a literal quote: `\\\"three` becomes `\"three`. The program name follows other
  // rules: quotes only toggle and backslashes are kept, so `"spaced exe\"` ends as `spaced exe\`,
  // and a leading blank gives an empty program name.
  const Case cases[] = {
      {u"exe three\tfour\rfour\nfour ", {u"exe", u"three", u"four\rfour\nfour"}},
      {u"exe arg1 \"unclosed", {u"exe", u"arg1", u"unclosed"}},
      {u"exe arg1 \"", {u"exe", u"arg1", u""}},
      {u"exe arg\"one\" \"second\"arg", {u"exe", u"argone", u"secondarg"}},
      {u"exe ^&|%$'`", {u"exe", u"^&|%$'`"}},
      {u"exe \\\"one \\\\\"two\" \\\\\\\"three \\\\\\\\\"four\" end",
       {u"exe", u"\"one", u"\\two", u"\\\"three", u"\\\\four", u"end"}},
      {u"exe a\\\\b c\\", {u"exe", u"a\\\\b", u"c\\"}},
      {u"exe two\"\"quotes", {u"exe", u"twoquotes"}},
      {u"exe three\"\"\"quotes", {u"exe", u"three\"quotes"}},
      {u"exe four\"\"\"\" quotes\"", {u"exe", u"four\" quotes"}},
      {u"exe \"two\"\"quotes next", {u"exe", u"two\"quotes", u"next"}},
      {u"exe \"two\"\" next", {u"exe", u"two\"", u"next"}},
      {u"exe \"three\"\"\" quotes\"", {u"exe", u"three\" quotes"}},
      {u"\"exe\"arg\" one\" argtwo", {u"exe", u"arg one", u"argtwo"}},
      {u"\"spaced exe\\\"arg1 arg2", {u"spaced exe\\", u"arg1", u"arg2"}},
      {u"\"three\"\"\" arg2", {u"three", u"", u"arg2"}},
      {u"exe\"file\"path arg1", {u"exe\"file\"path", u"arg1"}},
      {u" leading", {u"", u"leading"}},
      {u"setup.exe /d \"C:\\Down loads\\\\\" /l", {u"setup.exe", u"/d", u"C:\\Down loads\\", u"/l"}},
      {u"exe  \t ", {u"exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.line));
    EXPECT_EQ(Split(c.line), c.words);
  }
}

TEST(CommandLine, EmptyLineGivesTheProgramAndNoCountFails) {
  const auto words = Split(u"");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_TRUE(common::ToUtf8(words[0]).ends_with("/platform_cmdline_tests")) << common::ToUtf8(words[0]);
  // Clearing the last error first keeps a stale ERROR_INVALID_PARAMETER from making the null-count
  // check pass.
  win::SetLastError(0);
  EXPECT_EQ(win::CommandLineToArgvW(u"a b", nullptr), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(CommandLine, LongAndManyWordsSplitQuickly) {
  std::u16string many = u"exe";
  // "exe" plus 10000 words of " w" makes 10001 words in all.
  for (int i = 0; i < 10000; ++i) many += u" w";
  EXPECT_EQ(Split(many.c_str()).size(), 10001u);
  const std::u16string long_word(100000, u'x');
  const auto words = Split((u"exe \"" + long_word + u"\"").c_str());
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1], long_word);
}

TEST(CommandLine, TheProcessCommandLineGivesBackItsArguments) {
  const std::vector<std::string> args = {"plain", "with blank", "", "quote\"inside", "trailing\\", "back\\\\\"slash",
                                         "tab\there", "/s", "C:\\Program Files\\"};
  // The helper prints the raw command line first, then one "[word]" line per word after the
  // program. The expected text skips that first line. The arguments include an empty one, quotes,
  // trailing backslashes and a tab, so the launcher's quoting must survive the split.
  std::vector<std::string> argv = {test_support::BuildDir() + "/tests/print_command_line"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = test_support::Run(argv);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::string expected;
  for (const auto& arg : args) expected += "[" + arg + "]\n";
  const auto first_line_end = result.output.find('\n');
  EXPECT_EQ(result.output.substr(first_line_end + 1), expected) << result.output;
  // rfind from position 0 matches only at the start, so the raw line must begin with argv[0]
  // itself, not with a quote.
  EXPECT_EQ(result.output.rfind(argv[0], 0), 0u);  // the program comes first, as it was started
}

}  // namespace
