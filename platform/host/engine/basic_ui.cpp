// The basic user interface: message boxes and a progress line.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/text.h"
#include "engine/ui_handler.h"
#include "ui/script.h"
#include "win/user.h"

namespace winhost::engine {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr int kLargeStep = 10;

// "cancel@N" of the scripted answers: N, or -1 when the next answer is not one.
int ScriptedCancelPercent() {
  const auto answer = ui::PeekScriptAnswer();
  if (!answer || answer->rfind("cancel@", 0) != 0) return -1;
  const std::string number = answer->substr(7);
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(number);
}

class BasicUserInterface : public UserInterfaceHandler {
 public:
  int ShowMessage(win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text,
                  std::u16string_view caption) override {
    std::lock_guard guard(lock_);
    if ((style & 0xF0) == 0) style |= kind == win::INSTALLMESSAGE_WARNING ? win::MB_ICONWARNING
                                     : kind == win::INSTALLMESSAGE_USER   ? win::MB_ICONINFORMATION
                                                                          : win::MB_ICONERROR;
    const std::u16string body(text);
    const std::u16string title(caption);
    return win::MessageBoxW(nullptr, body.c_str(), title.c_str(), style);
  }

  int Progress(const ProgressInfo& progress) override {
    std::lock_guard guard(lock_);
    const int cancel_at = ui::CurrentUiMode() == ui::UiMode::Script ? ScriptedCancelPercent() : -1;
    const bool cancel = cancel_at >= 0 && progress.percent >= cancel_at;
    const auto now = Clock::now();
    // Sampled: a new action, a large step or the end always show; small steps
    // show at most a few times a second.
    const bool new_action = progress.action != last_action_;
    const bool large_step = progress.percent >= last_percent_ + kLargeStep || progress.percent < last_percent_;
    const bool small_step = progress.percent != last_percent_ && now - last_shown_ >= kProgressInterval;
    const bool end = progress.percent == 100 && last_percent_ != 100;
    if (cancel || new_action || large_step || small_step || end) {
      Show(progress);
      last_shown_ = now;
      last_percent_ = progress.percent;
      last_action_ = progress.action;
    }
    if (!cancel) return win::IDOK;
    ui::NextScriptAnswer();  // the Cancel button is pressed once
    return win::IDCANCEL;
  }

 private:
  void Show(const ProgressInfo& progress) {
    if (ui::CurrentUiMode() == ui::UiMode::Script) {
      ui::AppendTranscript("{\"kind\":\"progress\",\"action\":" + ui::JsonString(progress.action) +
                           ",\"text\":" + ui::JsonString(progress.text) +
                           ",\"percent\":" + std::to_string(progress.percent) + "}");
      return;
    }
    std::fprintf(stderr, "[%3d%%] %s %s\n", progress.percent, common::ToUtf8(progress.action).c_str(),
                 common::ToUtf8(progress.text).c_str());
  }

  std::mutex lock_;
  Clock::time_point last_shown_{};
  int last_percent_ = -1;
  std::u16string last_action_;
};

}  // namespace

std::unique_ptr<UserInterfaceHandler> MakeBasicUserInterface() {
  return std::make_unique<BasicUserInterface>();
}

}  // namespace winhost::engine
