// Message boxes in script mode: answers taken in order from WINHOST_ANSWERS,
// the default button otherwise, and one transcript line per box.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host/ui/script.h"
#include "tests/support/test_support.h"
#include "win/user.h"

namespace {

using test_support::ScopedEnv;

// Every test runs in script mode with its own transcript. transcript is declared between dir and
// record, so the path is ready when WINHOST_TRANSCRIPT is set.
class MessageBoxTest : public ::testing::Test {
 protected:
  test_support::TempDir dir;
  std::string transcript = dir / "transcript.jsonl";
  ScopedEnv ui{"WINHOST_UI", "script"};
  ScopedEnv record{"WINHOST_TRANSCRIPT", transcript};
};

TEST_F(MessageBoxTest, AnswersAreTakenInOrderAndFitTheButtons) {
  struct Box {
    win::UINT style;
    win::INT answer;
  };
  struct Case {
    const char* answers;
    std::vector<Box> boxes;
  };
  // An empty queue gives the default button, so MB_DEFBUTTON2 on OK/Cancel gives IDCANCEL. Answers
  // match regardless of case and surrounding spaces. "cancel@50" does not count as cancel for a
  // box. MB_DEFBUTTON3 on a two-button box falls back to the first button. A box shown after the
  // queue runs out gets its default, as the fourth MB_OK shows.
  const Case cases[] = {
      {"", {{win::MB_OK, win::IDOK}, {win::MB_YESNO, win::IDYES}, {win::MB_OKCANCEL | win::MB_DEFBUTTON2, win::IDCANCEL}}},
      {"no, Yes ,cancel", {{win::MB_YESNO, win::IDNO}, {win::MB_YESNOCANCEL, win::IDYES}, {win::MB_YESNOCANCEL, win::IDCANCEL}}},
      // An answer the box has no button for is used up and gives the default.
      {"retry,ignore", {{win::MB_YESNO | win::MB_DEFBUTTON2, win::IDNO}, {win::MB_ABORTRETRYIGNORE, win::IDIGNORE}}},
      {"abort,retry,ok", {{win::MB_ABORTRETRYIGNORE, win::IDABORT}, {win::MB_RETRYCANCEL, win::IDRETRY}, {win::MB_OK, win::IDOK}, {win::MB_OK, win::IDOK}}},
      {"finish,cancel@50,ok", {{win::MB_OK, win::IDOK}, {win::MB_OKCANCEL, win::IDOK}, {win::MB_OKCANCEL, win::IDOK}}},
      {"yes", {{win::MB_YESNO | win::MB_DEFBUTTON3, win::IDYES}, {win::MB_YESNO | win::MB_DEFBUTTON3, win::IDYES}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    // Each case replaces WINHOST_ANSWERS, so its queue starts from that case's text.
    ScopedEnv answers("WINHOST_ANSWERS", c.answers);
    for (const auto& box : c.boxes) EXPECT_EQ(win::MessageBoxW(nullptr, u"text", u"caption", box.style), box.answer);
  }
  EXPECT_EQ(win::MessageBoxW(nullptr, u"text", u"caption", 0x7), 0);  // not a style of the host
}

TEST_F(MessageBoxTest, TranscriptHasOneEscapedLinePerBox) {
  ScopedEnv answers("WINHOST_ANSWERS", "ok,no");
  win::MessageBoxW(nullptr, u"Usage:\n  /?  Show this dialog", u"Setup Tessaly 2.0", win::MB_OK | win::MB_ICONINFORMATION);
  win::MessageBoxW(nullptr, u"Say \"hi\" \\ \t\x01 Grüße \U0001F600", nullptr, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(test_support::ReadFile(transcript),
            "{\"kind\":\"messagebox\",\"caption\":\"Setup Tessaly 2.0\",\"text\":\"Usage:\\n  /?  Show this dialog\","
            "\"style\":64,\"answer\":\"ok\"}\n"
            "{\"kind\":\"messagebox\",\"caption\":\"Error\",\"text\":\"Say \\\"hi\\\" \\\\ \\t\\u0001 Grüße \xF0\x9F\x98\x80\","
            "\"style\":36,\"answer\":\"no\"}\n");
}

// Peek returns the next answer, trimmed and lowercased, without consuming it. MessageBoxW and
// NextScriptAnswer take from one queue. The empty entry between the commas is dropped, so
// "cancel@30" follows "yes", and nullopt means the queue is exhausted.
TEST_F(MessageBoxTest, QueueIsSharedAndCanBePeeked) {
  ScopedEnv answers("WINHOST_ANSWERS", " Yes ,,cancel@30 ");
  EXPECT_EQ(winhost::ui::PeekScriptAnswer(), "yes");
  EXPECT_EQ(win::MessageBoxW(nullptr, u"t", u"c", win::MB_YESNO), win::IDYES);
  EXPECT_EQ(winhost::ui::PeekScriptAnswer(), "cancel@30");
  EXPECT_EQ(winhost::ui::NextScriptAnswer(), "cancel@30");
  EXPECT_EQ(winhost::ui::NextScriptAnswer(), std::nullopt);
  EXPECT_EQ(winhost::ui::JsonString(u"\u001f\r\xD800x"), "\"\\u001f\\r\xEF\xBF\xBDx\"");
}

TEST_F(MessageBoxTest, ModeFollowsTheProfileAndTheTerminal) {
  EXPECT_EQ(winhost::ui::CurrentUiMode(), winhost::ui::UiMode::Script);
  {
    ScopedEnv tty("WINHOST_UI", "tty");
    EXPECT_EQ(winhost::ui::CurrentUiMode(), winhost::ui::UiMode::Tty);
  }
  ScopedEnv unset("WINHOST_UI", "");
  // An empty WINHOST_UI falls back to Tty when stdin is a terminal and to Script otherwise.
  EXPECT_EQ(winhost::ui::CurrentUiMode(), isatty(0) ? winhost::ui::UiMode::Tty : winhost::ui::UiMode::Script);
}

}  // namespace
