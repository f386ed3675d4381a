// The setup executable's command line: words in; flag word, last-error code
// and the run's fields out.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/setup_util.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/setup_test_support.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

using setup_test::Narrow;
using setup_test::Wide;

// The last-error code every rejected command line must leave.
constexpr win::DWORD kBad = win::ERROR_BAD_ARGUMENTS;
// The download path that ConfigureProduct gives the product; cases whose words don't change it
// expect this value.
const std::string kDefaultPath = "http://downloads.marrowby.example/files/";

// The member defaults let short cases name only flags and error, and expect the configured fields
// unchanged. The expectations bear out 1 as the usage flag, 2 as the /a bit and 8 as the bit /d
// sets.
struct Case {
  std::vector<std::string> words;  ///< after word 0; "{dir}" is an existing folder
  std::uint32_t flags;
  win::DWORD last_error;
  std::string download_target = "";
  std::string download_path = kDefaultPath;
  std::string package = "Tessaly20.msi";
  std::string log = "";  ///< "{desktop}" and "{dir}" stand for those folders
};

// The rules these cases hold: options take '/' or '-' in either case; a /? after other words is an
// error; /d takes the next word even "/a", and the last /d wins; /l takes the next word only when
// it does not start with an option sign; a log name set by /l uses the package name as it stands
// when /l is read; and a second /s is an error.
const Case kCases[] = {
    {{}, 0, 0},
    {{"/?"}, 1, 0},
    {{"-?"}, 1, 0},
    {{"/a"}, 2, 0},
    {{"-A"}, 2, 0},
    {{"/admin"}, 1, kBad},
    {{"foo"}, 1, kBad},
    {{""}, 1, kBad},
    {{"/"}, 1, kBad},
    {{"/a", "/?"}, 1, 0},
    {{"/?", "/a"}, 1, kBad},
    {{"/?", "/?"}, 1, kBad},
    {{"/a", "foo", "/d", "x"}, 1, kBad},
    {{"/d"}, 1, kBad},
    {{"/d", "/a"}, 8, 0, "/a"},
    {{"/D", "C:\\Downloads"}, 8, 0, "C:\\Downloads"},
    {{"/d", "one", "/d", "two", "/a"}, 10, 0, "two"},
    {{"/s"}, 1, kBad},
    {{"/l"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.log"},
    {{"/l", "*"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.log"},
    {{"/l", "*.txt"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.txt"},
    {{"/l", "my"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/my.log"},
    {{"/l", "my.txt"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/my.txt"},
    {{"/l", "my.file.txt"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/my.file.txt"},
    {{"/l", "logs"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "logs/Tessaly20.log"},
    {{"/s", "D:\\pkgs\\Other.msi", "/l", "logs"}, 0, 0, "", "D:\\pkgs\\", "Other.msi", "logs/Other.log"},
    // A host folder path begins with '/', so it reads as the next option.
    {{"/l", "{dir}"}, 1, kBad, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.log"},
    {{"/l", "..\\x.txt"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "..\\x.txt"},
    {{"/l", "C:\\logs\\setup"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "C:\\logs\\setup"},
    {{"/l", "logs/setup.txt"}, 0, 0, "", kDefaultPath, "Tessaly20.msi", "logs/setup.txt"},
    {{"/l", "-a"}, 2, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.log"},
    {{"/l", "/?"}, 1, 0, "", kDefaultPath, "Tessaly20.msi", "{desktop}/Tessaly20.log"},
    {{"/s", "{dir}"}, 0, 0, "", "{dir}/", "Tessaly20.msi"},
    {{"/s", "{dir}/"}, 0, 0, "", "{dir}/", "Tessaly20.msi"},
    {{"/s", "D:\\pkgs\\Other.msi"}, 0, 0, "", "D:\\pkgs\\", "Other.msi"},
    {{"/s", "Other.msi"}, 0, 0, "", "", "Other.msi"},
    {{"/s", "D:\\pkgs\\My%20Product.msi"}, 0, 0, "", "D:\\pkgs\\", "\"My Product.msi\""},
    {{"/s", "http://127.0.0.1:8080/files/Other.msi"}, 0, 0, "", "http://127.0.0.1:8080/files/", "Other.msi"},
    {{"/s", "http://127.0.0.1:8080/a%20b/My%20Product.msi"}, 0, 0, "", "http://127.0.0.1:8080/a%20b/",
     "\"My Product.msi\""},
    {{"/s", "http://127.0.0.1:8080/builds/"}, 0, 0, "", "http://127.0.0.1:8080/builds/", "Tessaly20.msi"},
    {{"/s", "D:\\pkgs\\Other.msi", "/l"}, 0, 0, "", "D:\\pkgs\\", "Other.msi", "{desktop}/Other.log"},
    {{"/l", "/s", "D:\\pkgs\\Other.msi"}, 0, 0, "", "D:\\pkgs\\", "Other.msi", "{desktop}/Tessaly20.log"},
    {{"/s", "D:\\pkgs\\Other.msi", "/s"}, 1, kBad, "", "D:\\pkgs\\", "Other.msi"},
};

// Replaces every occurrence of "{dir}" first, then of "{desktop}", searching from the start each
// time.
std::string Substitute(std::string text, const std::string& dir, const std::string& desktop) {
  for (const auto& [token, value] : {std::pair{std::string("{dir}"), dir}, std::pair{std::string("{desktop}"), desktop}})
    for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
  return text;
}

// Returns empty when the shell lookup fails (negative HRESULT), which the assertion in the test
// then reports against the scratch machine's desktop.
std::string DesktopFolder() {
  char16_t buffer[win::MAX_PATH] = {};
  if (win::SHGetFolderPathW(nullptr, win::CSIDL_DESKTOPDIRECTORY, nullptr, win::SHGFP_TYPE_CURRENT, buffer) < 0) return {};
  return Narrow(buffer);
}

// Brackets each word so that empty words and spaces show in traces: {"", "/"} gives "setup []
// [/]".
std::string Describe(const std::vector<std::string>& words) {
  std::string line = "setup";
  for (const auto& word : words) line += " [" + word + "]";
  return line;
}

// Runs inside a scratch folder that holds the folder "logs".
class CommandLineTest : public ::testing::Test {
 protected:
  // Creates "logs" inside the scratch folder and makes that folder current, so "/l logs" finds a
  // relative folder and gets the package-based file name inside it.
  void SetUp() override {
    old_folder = std::filesystem::current_path();
    std::filesystem::create_directory(folder / "logs");
    std::filesystem::current_path(folder.path());
  }
  // Restores the old current folder so later tests don't run inside a folder that TempDir removes.
  void TearDown() override { std::filesystem::current_path(old_folder); }

  // Members are built in this order and destroyed in reverse; TearDown has already left the folder
  // before TempDir removes it.
  setup_test::ScratchMachine machine;
  test_support::TempDir folder;
  std::filesystem::path old_folder;
};

TEST_F(CommandLineTest, WordsGiveFlagsErrorAndFields) {
  const std::string desktop = DesktopFolder();
  // The {desktop} expectations mean something only if the shell's desktop folder is the scratch
  // machine's.
  ASSERT_EQ(desktop, machine.desktop()) << "the desktop must lie on the scratch machine";

  for (const Case& c : kCases) {
    SCOPED_TRACE(Describe(c.words));
    // A fresh run for each case, configured first so the package name and download path start from
    // the product's values.
    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    std::vector<std::u16string> words{u"setup"};
    // Word 0 is the program name, which the parser skips; the substitution is done in narrow text
    // and then widened.
    for (const auto& word : c.words) words.push_back(Wide(Substitute(word, folder.path(), desktop)));
    run.UseArguments(words);

    // A stale code shows if the parser leaves the code alone; cases that expect 0 prove that it
    // clears the code itself.
    win::SetLastError(12345);  // the parser must start from a clean code
    const std::uint32_t flags = run.ParseCommandLine();
    const win::DWORD error = win::GetLastError();

    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(error, c.last_error);
    EXPECT_EQ(Narrow(run.DownloadTarget), c.download_target);
    EXPECT_EQ(Narrow(run.DownloadPath), Substitute(c.download_path, folder.path(), desktop));
    EXPECT_EQ(Narrow(run.PackageFileName), c.package);
    EXPECT_EQ(Narrow(run.LogFile), Substitute(c.log, folder.path(), desktop));
  }
}

// A product class may accept words of its own.
class RunWithOwnWords : public setup::CTessalySetupRun {
 public:
  // Takes "quiet" and records its index; every other word goes to the base class, which rejects
  // it. Returning false, as the test expects, lets parsing go on without a usage request.
  bool OnUnrecognizedArgument(std::size_t index, std::uint32_t& flags) override {
    if (Arguments()[index] != u"quiet") return setup::CTessalySetupRun::OnUnrecognizedArgument(index, flags);
    accepted.push_back(index);
    return false;
  }
  std::vector<std::size_t> accepted;
};

TEST_F(CommandLineTest, ProductClassMayAcceptItsOwnWords) {
  RunWithOwnWords run;
  run.UseArguments({u"setup", u"quiet", u"/a", u"quiet"});
  // Both "quiet" words, at indices 1 and 3, are taken, and only the /a flag remains.
  EXPECT_EQ(run.ParseCommandLine(), setup::SETUP_ADMIN_INSTALL);
  EXPECT_EQ(win::GetLastError(), 0u);
  EXPECT_EQ(run.accepted, (std::vector<std::size_t>{1, 3}));

  // The same run is reused; "other" reaches the base class and gives the usage flag and kBad.
  run.UseArguments({u"setup", u"quiet", u"other"});
  EXPECT_EQ(run.ParseCommandLine(), setup::SETUP_SHOW_USAGE);
  EXPECT_EQ(win::GetLastError(), kBad);
}

// Whatever the words, the parser ends in the usage request or in a normal
// run, and the usage flag never travels with other bits.
void ExpectSoundOutcome(std::uint32_t flags, win::DWORD error) {
  // The usage flag must stand alone; otherwise the error is 0 and only the admin and keep-download
  // bits may be set.
  if (flags & setup::SETUP_SHOW_USAGE) {
    EXPECT_EQ(flags, setup::SETUP_SHOW_USAGE);
  } else {
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(flags & ~(setup::SETUP_ADMIN_INSTALL | setup::SETUP_KEEP_DOWNLOAD), 0u);
  }
}

// Splits with CommandLineToArgvW so unbalanced quotes and odd whitespace reach the parser as the
// system would split them. A null result gives no words, and LocalFree releases the array the call
// allocated.
std::vector<std::u16string> Words(const std::u16string& line) {
  std::vector<std::u16string> words;
  win::INT count = 0;
  win::LPWSTR* argv = win::CommandLineToArgvW(line.c_str(), &count);
  if (!argv) return words;
  for (win::INT i = 0; i < count; ++i) words.emplace_back(argv[i]);
  win::LocalFree(argv);
  return words;
}

TEST_F(CommandLineTest, HostileCommandLinesEndInUsageOrARun) {
  // 100000 characters exceed any path or URL limit; the lone surrogates are halves of UTF-16 pairs
  // with no partner.
  const std::u16string huge(100000, u'x');
  const std::u16string lonely_high(1, static_cast<char16_t>(0xD800));
  const std::u16string lonely_low(1, static_cast<char16_t>(0xDC00));
  const struct {
    std::u16string line;
    std::uint32_t flags;
  } lines[] = {
      {u"setup \"unclosed", 1},
      {u"setup /l \"", 0},
      {u"setup /d \"C:\\a b", 8},
      {u"setup \"\" \"\"", 1},
      {u"setup /s \"\"", 0},
      {u"setup /l \"\"", 0},
      {u"setup /a\t/l\r\n", 1},  // "/l\r\n" is no option
      {u"setup /" + huge, 1},
      {u"setup /l " + huge, 0},
      {u"setup /l " + huge + u".txt", 0},
      {u"setup /s " + huge, 0},
      {u"setup /s http://h/" + huge, 0},
      {u"setup /d " + huge + u" /a", 10},
      {u"setup " + lonely_high, 1},
      {u"setup /" + lonely_low, 1},
      {u"setup /s D:\\" + lonely_high + u".msi /l " + lonely_low, 0},
  };
  for (const auto& c : lines) {
    // Only the first 60 characters go to the trace, because of the huge lines.
    SCOPED_TRACE(Narrow(c.line.substr(0, 60)));
    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    run.UseArguments(Words(c.line));
    const std::uint32_t flags = run.ParseCommandLine();
    const win::DWORD error = win::GetLastError();
    EXPECT_EQ(flags, c.flags);
    ExpectSoundOutcome(flags, error);
  }
}

// Ten thousand copies of one word: /a stays admin, each bare /l takes no value, "x" asks for
// usage, and a second /? is already an error.
TEST_F(CommandLineTest, TenThousandWords) {
  const struct {
    std::u16string word;
    std::uint32_t flags;
  } cases[] = {{u"/a", 2}, {u"/l", 0}, {u"x", 1}, {u"/?", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.word));
    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    std::vector<std::u16string> words(10000, c.word);
    words.insert(words.begin(), u"setup");
    run.UseArguments(words);
    const std::uint32_t flags = run.ParseCommandLine();
    EXPECT_EQ(flags, c.flags);
    ExpectSoundOutcome(flags, win::GetLastError());
  }
}

struct SourceCase {
  std::string location;
  std::string folder;
  std::string file_name;
};

// The folder runs through the last '\\' or '/', and the file name is the rest. %XX escapes in the
// name are decoded, and a name that then holds a space is quoted; "100%" is no escape and stays.
// The folder keeps its escapes.
TEST(SourceLocation, FolderAndFileName) {
  const SourceCase cases[] = {
      {"D:\\pkgs\\Other.msi", "D:\\pkgs\\", "Other.msi"},
      {"Other.msi", "", "Other.msi"},
      {"\\\\server\\share\\Other.msi", "\\\\server\\share\\", "Other.msi"},
      {"/srv/pkgs/Other.msi", "/srv/pkgs/", "Other.msi"},
      {"D:\\pkgs\\a%20b%41.msi", "D:\\pkgs\\", "\"a bA.msi\""},
      {"D:\\pkgs\\100%.msi", "D:\\pkgs\\", "100%.msi"},
      {"http://host/files/Other.msi", "http://host/files/", "Other.msi"},
      {"HTTP://host/a/b/c.msi", "HTTP://host/a/b/", "c.msi"},
      {"ftp://host/My%20Product.msi", "ftp://host/", "\"My Product.msi\""},
      {"file:///srv/pkgs/Other.msi", "file:///srv/pkgs/", "Other.msi"},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(Narrow(setup::GetSourceFolder(Wide(c.location))), c.folder);
    EXPECT_EQ(Narrow(setup::GetSourceFileName(Wide(c.location))), c.file_name);
  }
}

TEST(SourceLocation, LongLocationsAreCutAtTheUrlLimit) {
  const std::u16string name(3000, u'n');
  const std::u16string folder = setup::GetSourceFolder(u"http://host/" + name);
  EXPECT_EQ(folder, u"http://host/");
  EXPECT_EQ(setup::GetSourceFileName(u"http://host/" + name).size(), win::INTERNET_MAX_URL_LENGTH - 1 - 12);
}

// Empty lines are dropped, and the rest are joined with a line break and a two-space indent; the
// first line is not indented.
TEST(JoinLines, SkipsEmptyLinesAndIndentsTheRest) {
  const std::pair<std::vector<std::u16string>, std::u16string> cases[] = {
      {{}, u""},
      {{u"one"}, u"one"},
      {{u"one", u"two", u"three"}, u"one\n  two\n  three"},
      {{u"", u"one", u"", u"", u"two", u""}, u"one\n  two"},
      {{u"", u""}, u""},
  };
  for (const auto& [lines, joined] : cases) EXPECT_EQ(setup::JoinLines(lines), joined);
}

}  // namespace
