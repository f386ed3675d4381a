// The full user interface: the package's dialogs.  A modal dialog of a
// sequence waits for its answer; the modeless one (the progress dialog)
// stays up while the execute sequence runs, its controls following the
// installer's events through the EventMapping table; messages are shown in
// the package's error dialog when it names one.
#include <memory>
#include <mutex>

#include "engine/control_events.h"
#include "engine/control_text.h"
#include "engine/dialog_model.h"
#include "engine/dialog_view.h"
#include "engine/error_dialog.h"
#include "engine/event_mapping.h"
#include "engine/messages.h"
#include "engine/progress_rows.h"
#include "engine/session.h"
#include "engine/ui_handler.h"
#include "ui/dialogs.h"
#include "ui/script.h"

namespace winhost::engine {
namespace {

constexpr int kKeyWaitMs = 30;
constexpr unsigned kHideCancel = 0x20;  // INSTALLUILEVEL_HIDECANCEL

// The modeless dialog in view and the events its controls follow.
struct LiveView {
  LiveView(ui::ShownDialog view, std::vector<Subscription> subscriptions)
      : dialog(std::move(view)), subscriptions(std::move(subscriptions)) {}
  ui::LiveDialog dialog;
  const std::vector<Subscription> subscriptions;
};

class FullUserInterface : public UserInterfaceHandler {
 public:
  FullUserInterface(InstallRun& run, bool hide_cancel) : run_(run), cancel_shown_(!hide_cancel), hide_cancel_(hide_cancel) {}
  ~FullUserInterface() override { CloseLiveDialog(); }

  int ShowMessage(Session& sender, win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text,
                  std::u16string_view caption) override {
    if (const auto answer = ShowInErrorDialog(sender, kind, style, text)) return *answer;
    return ShowMessageBox(kind, style, text, caption);
  }

  int ActionStarted(std::u16string_view action, std::u16string_view description) override {
    const ProgressInfo state = Update([&](ProgressInfo& s) {
      s.action = action;
      s.text = description;
    });
    if (Publish(u"ActionText", {ShowMessageText(description), 0})) rows_.Offer(state);
    return win::IDOK;
  }

  int ActionData(std::u16string_view text) override {
    const ProgressInfo state = Update([&](ProgressInfo& s) { s.text = text; });
    if (Publish(u"ActionData", {ShowMessageText(text), 0})) rows_.Offer(state);
    return win::IDOK;
  }

  int Progress(const ProgressInfo& progress) override {
    Publish(u"SetProgress", {u"", progress.percent});
    Publish(u"ScriptInProgress", {u"", progress.script ? 1 : 0});
    Update([&](ProgressInfo& s) { s = progress; });
    const bool cancel = ScriptPressesCancel(progress.percent);
    rows_.Offer(progress, cancel);
    if (!cancel) return win::IDOK;
    ui::NextScriptAnswer();  // the Cancel button is pressed once
    return win::IDCANCEL;
  }

  void ShowCancelButton(bool shown) override {
    if (hide_cancel_) return;
    cancel_shown_ = shown;
    if (const auto live = Live())
      live->dialog.Change([&](ui::ShownDialog& view) { SetCancelVisible(view, shown); });
  }

  win::UINT ShowDialog(Session& session, std::u16string_view dialog) override {
    const auto model = LoadDialog(session, dialog);
    if (!model) return win::ERROR_SUCCESS;
    if (!model->Modeless()) {
      CloseLiveDialog();  // a dialog of the sequence replaces the modeless one
      return AnswerDialog(session, ViewOf(session, *model)).kind == DialogEnd::Exit ? win::ERROR_INSTALL_USEREXIT
                                                                                   : win::ERROR_SUCCESS;
    }
    ui::ShownDialog view = ViewOf(session, *model);
    std::vector<Subscription> subscriptions = SubscriptionsOf(session, *model, view);
    SetCancelVisible(view, cancel_shown_);
    CloseLiveDialog();
    auto live = std::make_shared<LiveView>(std::move(view), std::move(subscriptions));
    std::lock_guard guard(live_lock_);
    live_ = std::move(live);
    return win::ERROR_SUCCESS;
  }

  void WaitForExecution(const std::function<bool()>& finished, const std::function<void()>& wait_a_little) override {
    while (!finished()) {
      if (const auto live = Live(); live && live->dialog.WaitForCancelKey(kKeyWaitMs)) PressCancelButton(run_);
      wait_a_little();
      rows_.Flush(false);
    }
    rows_.Flush(true);
    CloseLiveDialog();  // the installation has ended
  }

 private:
  std::shared_ptr<LiveView> Live() {
    std::lock_guard guard(live_lock_);
    return live_;
  }

  void CloseLiveDialog() {
    std::shared_ptr<LiveView> live;
    {
      std::lock_guard guard(live_lock_);
      live.swap(live_);
    }
    if (live) live->dialog.Close();
  }

  // Gives an event to the dialog in view; false when there is none.  Text
  // changes are progress rows only then: before the progress dialog
  // appears, nothing shows them.
  bool Publish(std::u16string_view event, const EventValue& value) {
    const auto live = Live();
    if (!live) return false;
    live->dialog.Change([&](ui::ShownDialog& view) { engine::Publish(live->subscriptions, event, value, view); });
    return true;
  }

  static void SetCancelVisible(ui::ShownDialog& view, bool shown) {
    if (view.cancel_button >= 0) view.controls[static_cast<std::size_t>(view.cancel_button)].visible = shown;
  }

  // The scripted "cancel@N" presses a Cancel button that is shown.
  bool ScriptPressesCancel(int percent) {
    if (!cancel_shown_ || !ui::AnswersComeFromScript()) return false;
    const int cancel_at = ScriptedCancelPercent();
    return cancel_at >= 0 && percent >= cancel_at;
  }

  ProgressInfo Update(const std::function<void(ProgressInfo&)>& change) {
    std::lock_guard guard(state_lock_);
    change(state_);
    return state_;
  }

  InstallRun& run_;
  std::atomic<bool> cancel_shown_;
  const bool hide_cancel_;
  std::mutex live_lock_;
  std::shared_ptr<LiveView> live_;
  std::mutex state_lock_;
  ProgressInfo state_;
  ProgressRows rows_{WriteProgressRow};
};

}  // namespace

std::unique_ptr<UserInterfaceHandler> MakeFullUserInterface(InstallRun& run, win::INSTALLUILEVEL level) {
  return std::make_unique<FullUserInterface>(run, (static_cast<unsigned>(level) & kHideCancel) != 0);
}

}  // namespace winhost::engine
