// The state files' text format, corruption handling and concurrent writers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "registry/state_file.h"
#include "tests/support/test_support.h"
#include "win/errors.h"

namespace {

using winhost::registry::Section;

TEST(StateFormat, RoundTripsAwkwardText) {
  // The first header has an empty third field, and its entries include an empty name and a value
  // with an embedded NUL (length 6 set explicitly). Tab, newline and backslash must be escaped on
  // the way out and restored on the way in.
  const std::vector<Section> sections = {
      {{"product", "{A}", ""}, {{"Name", "tab\there\nnew line \\ back"}, {"", std::string("nul\0in", 6)}}},
      {{"key", "Software\\X"}, {}},
  };
  std::vector<Section> back;
  ASSERT_TRUE(winhost::registry::Parse(winhost::registry::Serialize(sections), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].header, sections[0].header);
  EXPECT_EQ(back[0].entries, sections[0].entries);
  // The second section has no entries, so only its header is compared.
  EXPECT_EQ(back[1].header, sections[1].header);
}

TEST(StateFormat, RefusesAnythingItDidNotWrite) {
  // good is a valid one-section text whose value holds a colon; each case below breaks it in one
  // way, and Parse must reject all of them.
  const std::string good = winhost::registry::Serialize({{{"key", "A"}, {{"v", "1:x"}}}});
  const std::string cases[] = {
      good.substr(0, good.size() - 1),          // no final line break
      good.substr(0, good.find("end")),         // cut before the end line
      "tessaly-state 2\nend 0\n",               // another format
      "tessaly-state 1\n[key\tA]\nend 2\n",     // wrong count
      "tessaly-state 1\n[key\tA]\nv\t\\q\nend 1\n",  // unknown escape
      "tessaly-state 1\nv\tx\nend 0\n",         // entry before any section
      good + "[key\tB]\n",                      // text after the end
      "tessaly-state 1\n[key\tA]\nv\ta\tb\nend 1\n",  // three fields
  };
  for (const std::string& text : cases) {
    std::vector<Section> sections;
    EXPECT_FALSE(winhost::registry::Parse(text, &sections)) << text;
  }
}

TEST(StateFile, CorruptFileIsSetAsideNotEmptied) {
  test_support::TempDir dir;
  const std::string path = dir / "state";
  test_support::WriteFile(path, "garbage that was once a registry");
  winhost::registry::StateFile file(path);
  std::vector<Section> sections;
  // Reading a file that does not parse returns ERROR_BAD_CONFIGURATION with no sections, and the
  // file is renamed rather than truncated.
  EXPECT_EQ(file.Read(&sections), win::ERROR_BAD_CONFIGURATION);
  EXPECT_TRUE(sections.empty());
  EXPECT_FALSE(test_support::FileExists(path));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("state.corrupt-", 0) != 0) continue;
    ++aside;
    // The file set aside keeps the original bytes unchanged.
    EXPECT_EQ(test_support::ReadFile(entry.path()), "garbage that was once a registry");
  }
  EXPECT_EQ(aside, 1);
  // The next write starts a fresh file; the old one stays aside.
  EXPECT_EQ(file.Update([](std::vector<Section>& s) {
    s.push_back({{"key", "A"}, {}});
    return win::ERROR_SUCCESS;
  }), 0u);
  EXPECT_EQ(file.Read(&sections), 0u);
  EXPECT_EQ(sections.size(), 1u);
}

TEST(StateFile, TwoProcessesWritingAtOnceLoseNothing) {
  test_support::TempDir dir;
  const std::string path = dir / "state";
  constexpr int kPerProcess = 40;
  // Each process uses its own StateFile object on the same path and runs 40 separate Updates; the
  // return values are not checked, because the final count is the test.
  auto add_sections = [&](const std::string& who) {
    winhost::registry::StateFile file(path);
    for (int i = 0; i < kPerProcess; ++i)
      file.Update([&](std::vector<Section>& s) {
        s.push_back({{"key", who + std::to_string(i)}, {}});
        return win::ERROR_SUCCESS;
      });
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    add_sections("child");
    // The child leaves through _exit, which runs no atexit handlers, so the child does not
    // continue into the test framework's own shutdown.
    _exit(0);
  }
  add_sections("parent");
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<Section> sections;
  ASSERT_EQ(winhost::registry::StateFile(path).Read(&sections), 0u);
  // 80 sections can only be there if no Update overwrote a section the other process had just
  // written.
  EXPECT_EQ(sections.size(), 2u * kPerProcess);
  // Nothing staged is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

TEST(StateFile, FailedChangeLeavesTheFileAlone) {
  test_support::TempDir dir;
  winhost::registry::StateFile file(dir / "state");
  // The first Update writes a known state whose bytes are saved for comparison.
  ASSERT_EQ(file.Update([](std::vector<Section>& s) {
    s.push_back({{"key", "A"}, {}});
    return win::ERROR_SUCCESS;
  }), 0u);
  const std::string before = test_support::ReadFile(dir / "state");
  EXPECT_EQ(file.Update([](std::vector<Section>& s) {
    s.clear();
    return win::ERROR_UNKNOWN_PRODUCT;
  }), win::ERROR_UNKNOWN_PRODUCT);
  EXPECT_EQ(test_support::ReadFile(dir / "state"), before);
}

}  // namespace
