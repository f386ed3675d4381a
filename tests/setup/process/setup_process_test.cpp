// build/bin/setup as a user starts it: its boxes in the transcript, its exit
// code, and the setup lock held by another process.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/setup_util.h"
#include "tests/setup/support/setup_test_support.h"

namespace {

// Same caption and usage text as in messages_test.cpp; the child process's boxes must match them
// byte for byte.
constexpr char kTitle[] = "Setup Tessaly 2.0";
constexpr char kUsage[] =
    "Usage:\n"
    "  /?  Show this dialog\n"
    "  /a  Perform an administrative install.\n"
    "  /d  <path> Download to the specified folder.\n"
    "  /l  [[<path>]filename|*[.ext]] Log installation to path/filename.";
constexpr char kGlobalLock[] = "Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
constexpr char kLocalLock[] = "_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";

// Both programs are expected under the build directory's bin folder.
std::string SetupProgram() { return test_support::BuildDir() + "/bin/setup"; }
std::string Winhost() { return test_support::BuildDir() + "/bin/winhost"; }

// Every case, including an empty word, a 100000-character word, raw byte words and 10000 "/a"
// words followed by "foo", must end with exit code 0 and a single usage box. Note that "/? /a" is
// one word containing a space.
TEST(SetupProcess, HelpAndBadWordsShowOnlyTheUsageBox) {
  std::vector<std::string> many_words(10000, "/a");
  many_words.push_back("foo");
  const std::vector<std::string> cases[] = {
      {"/?"}, {"-?"}, {"foo"}, {"/admin"}, {"/? /a"}, {"/d"}, {"/a", "/?"}, {""},
      {std::string(100000, 'x')}, {"\xff\xfe"}, {"/\xed\xa0\x80"}, many_words,
  };
  for (const auto& words : cases) {
    // Only the first 20 characters of the first word are traced, so the huge cases do not flood
    // the failure output.
    SCOPED_TRACE(words.front().substr(0, 20) + " ... " + std::to_string(words.size()) + " words");
    setup_test::ScratchMachine machine;
    std::vector<std::string> argv{SetupProgram()};
    argv.insert(argv.end(), words.begin(), words.end());
    // The environment points the child at this scratch machine, so its boxes land in the
    // transcript that Boxes() reads.
    const auto result = test_support::Run(argv, machine.Environment());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto boxes = machine.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << result.output;
    EXPECT_EQ(boxes[0].kind, "messagebox");
    EXPECT_EQ(boxes[0].caption, kTitle);
    EXPECT_EQ(boxes[0].style, 64);
    EXPECT_EQ(boxes[0].text, kUsage);
  }
}

// winhost holds the named mutex while it runs setup /a after "--". Setup shows one error box
// (style 16) with the text for 0x80070652, whose low bits are 1618, yet still exits with 0.
TEST(SetupProcess, HeldSetupLockGivesOneErrorBox) {
  const struct {
    const char* version;
    const char* lock;
  } cases[] = {
      {"10.0", kGlobalLock},
      {"5.0", kGlobalLock},
      {"4.0", kLocalLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    setup_test::ScratchMachine machine;
    auto env = machine.Environment();
    env.push_back(std::string("WINHOST_VERSION=") + c.version);
    const auto result = test_support::Run({Winhost(), "hold-mutex", c.lock, "--", SetupProgram(), "/a"}, env);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const auto boxes = machine.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << result.output;
    EXPECT_EQ(boxes[0].caption, kTitle);
    EXPECT_EQ(boxes[0].style, 16);
    EXPECT_EQ(boxes[0].text, setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x80070652))));
    EXPECT_NE(boxes[0].text.find("Another installation"), std::string::npos) << boxes[0].text;
  }
}

// Even with the lock held, "/?" shows only the information box, so the usage decision comes before
// any lock probe.
TEST(SetupProcess, UsageNeedsNoLockProbe) {
  setup_test::ScratchMachine machine;
  const auto result = test_support::Run({Winhost(), "hold-mutex", kGlobalLock, "--", SetupProgram(), "/?"}, machine.Environment());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto boxes = machine.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, 64);
}

// A run that passes Initialize goes on to the download stage and ends with
// exit code 0 whatever happens there: here the maker's download location
// cannot be reached (its host name is reserved), so the download package
// shows its progress dialog and ends with its FatalError dialog, and the
// setup adds its error box; a /d
// folder too long for a path is refused before anything is fetched.
TEST(SetupProcess, RunPastInitializeEndsInTheDownloadStageAndExitsWithZero) {
  const std::string long_name(100000, 'n');
  // Expected final box texts: the system texts for low bits 0x0643 (1603) and 0x00CE (206).
  const std::string install_failure = setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x80070643)));
  const std::string too_long = setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x800700CE)));
  const struct {
    std::vector<std::string> words;
    bool download_package_ran;
    // References the two strings above, which outlive the cases array.
    const std::string& box_text;
  } cases[] = {
      {{}, true, install_failure},
      {{"/a", "/l"}, true, install_failure},
      {{"/l", long_name, "/s", long_name, "/d", long_name}, false, too_long},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size());
    setup_test::ScratchMachine machine;
    const test_support::TempDir temp;
    std::vector<std::string> argv{SetupProgram()};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    auto env = machine.Environment();
    // TMPDIR is redirected to a fresh folder; the last check requires setup to leave it empty in
    // every case.
    env.push_back("TMPDIR=" + temp.path());
    const auto result = test_support::Run(argv, env);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<setup_test::TranscriptEntry> shown;
    for (const auto& box : machine.Boxes()) {
      // Progress entries are dropped, so only dialogs and message boxes are counted.
      if (box.kind != "progress") shown.push_back(box);
    }
    // Three entries when the download package ran (ProgressDlg, FatalError, then setup's message
    // box); one, the message box, when the long /d folder is refused before fetching.
    ASSERT_EQ(shown.size(), c.download_package_ran ? 3u : 1u) << result.output;
    if (c.download_package_ran) {
      EXPECT_EQ(shown[0].name, "ProgressDlg");
      EXPECT_EQ(shown[1].name, "FatalError");
    }
    EXPECT_EQ(shown.back().kind, "messagebox");
    EXPECT_EQ(shown.back().caption, kTitle);
    EXPECT_EQ(shown.back().style, 16);
    EXPECT_EQ(shown.back().text, c.box_text);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  }
}

}  // namespace
