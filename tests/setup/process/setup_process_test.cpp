// build/bin/setup as a user starts it: its boxes in the transcript, its exit
// code, and the setup lock held by another process.
#include <gtest/gtest.h>

#include "setup/setup_util.h"
#include "tests/setup/support/setup_test_support.h"

namespace {

constexpr char kTitle[] = "Setup Tessaly 2.0";
constexpr char kUsage[] =
    "Usage:\n"
    "  /?  Show this dialog\n"
    "  /a  Perform an administrative install.\n"
    "  /d  <path> Download to the specified folder.\n"
    "  /l  [[<path>]filename|*[.ext]] Log installation to path/filename.";
constexpr char kGlobalLock[] = "Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
constexpr char kLocalLock[] = "_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";

std::string SetupProgram() { return test_support::BuildDir() + "/bin/setup"; }
std::string Winhost() { return test_support::BuildDir() + "/bin/winhost"; }

TEST(SetupProcess, HelpAndBadWordsShowOnlyTheUsageBox) {
  std::vector<std::string> many_words(10000, "/a");
  many_words.push_back("foo");
  const std::vector<std::string> cases[] = {
      {"/?"}, {"-?"}, {"foo"}, {"/admin"}, {"/? /a"}, {"/d"}, {"/a", "/?"}, {""},
      {std::string(100000, 'x')}, {"\xff\xfe"}, {"/\xed\xa0\x80"}, many_words,
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(words.front().substr(0, 20) + " ... " + std::to_string(words.size()) + " words");
    setup_test::ScratchMachine machine;
    std::vector<std::string> argv{SetupProgram()};
    argv.insert(argv.end(), words.begin(), words.end());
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

TEST(SetupProcess, UsageNeedsNoLockProbe) {
  setup_test::ScratchMachine machine;
  const auto result = test_support::Run({Winhost(), "hold-mutex", kGlobalLock, "--", SetupProgram(), "/?"}, machine.Environment());
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto boxes = machine.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].style, 64);
}

// Until the download stage exists, a run that passes Initialize stops with
// an honest error box for E_NOTIMPL, or with none when the system has no
// text for it; never a box of the setup lock.
void ExpectNotImplementedReport(const std::vector<setup_test::TranscriptEntry>& boxes) {
  const std::string not_implemented =
      setup_test::Narrow(setup::GetSystemErrorText(static_cast<std::int32_t>(0x80004001)));
  ASSERT_EQ(boxes.size(), not_implemented.empty() ? 0u : 1u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, kTitle);
    EXPECT_EQ(box.style, 16);
    EXPECT_EQ(box.text, not_implemented);
  }
}

TEST(SetupProcess, RunPastInitializeReportsTheMissingStageAndExitsWithZero) {
  const std::string long_name(100000, 'n');
  const std::vector<std::string> cases[] = {
      {},
      {"/a", "/l"},
      {"/l", long_name, "/s", long_name, "/d", long_name},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(words.size());
    setup_test::ScratchMachine machine;
    std::vector<std::string> argv{SetupProgram()};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto result = test_support::Run(argv, machine.Environment());
    EXPECT_EQ(result.exit_code, 0) << result.output;
    ExpectNotImplementedReport(machine.Boxes());
  }
}

}  // namespace
