// The basic user interface: message boxes and a progress line.
#include <cstdio>
#include <mutex>
#include <string>

#include "common/text.h"
#include "engine/progress_rows.h"
#include "engine/ui_handler.h"
#include "ui/script.h"
#include "win/user.h"

namespace winhost::engine {
namespace {

void ShowProgressLine(const ProgressInfo& progress) {
  // The progress row is written in every mode; the line on stderr is left out under a script.
  WriteProgressRow(progress);
  if (ui::CurrentUiMode() == ui::UiMode::Script) return;
  std::fprintf(stderr, "[%3d%%] %s %s\n", progress.percent, common::ToUtf8(progress.action).c_str(),
               common::ToUtf8(progress.text).c_str());
}

class BasicUserInterface : public UserInterfaceHandler {
 public:
  int ShowMessage(Session&, win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text,
                  std::u16string_view caption) override {
    return ShowMessageBox(kind, style, text, caption);
  }

  int Progress(const ProgressInfo& progress) override {
    // Only under a script is there a cancel point: once progress reaches that percent, Progress
    // answers IDCANCEL and consumes one script answer, otherwise IDOK.
    const int cancel_at = ui::CurrentUiMode() == ui::UiMode::Script ? ScriptedCancelPercent() : -1;
    const bool cancel = cancel_at >= 0 && progress.percent >= cancel_at;
    rows_.Offer(progress, cancel);
    if (!cancel) return win::IDOK;
    ui::NextScriptAnswer();  // the Cancel button is pressed once
    return win::IDCANCEL;
  }

  // Polls until execution finishes, flushing rows after each wait; the last flush, with true,
  // follows the end.
  void WaitForExecution(const std::function<bool()>& finished, const std::function<void()>& wait_a_little) override {
    while (!finished()) {
      wait_a_little();
      rows_.Flush(false);
    }
    rows_.Flush(true);
  }

 private:
  // Collects progress reports and hands rows to ShowProgressLine when flushed.
  ProgressRows rows_{ShowProgressLine};
};

}  // namespace

int ShowMessageBox(win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text, std::u16string_view caption) {
  // A static mutex lets only one message box be open at a time across threads.
  static std::mutex one_box_at_a_time;
  std::lock_guard guard(one_box_at_a_time);
  // When the style names no icon, one follows from the kind: warning for warnings, information for
  // user messages, error for all others.
  if ((style & 0xF0) == 0) style |= kind == win::INSTALLMESSAGE_WARNING ? win::MB_ICONWARNING
                                   : kind == win::INSTALLMESSAGE_USER   ? win::MB_ICONINFORMATION
                                                                        : win::MB_ICONERROR;
  const std::u16string body(text);
  const std::u16string title(caption);
  return win::MessageBoxW(nullptr, body.c_str(), title.c_str(), style);
}

std::unique_ptr<UserInterfaceHandler> MakeBasicUserInterface() {
  return std::make_unique<BasicUserInterface>();
}

}  // namespace winhost::engine
