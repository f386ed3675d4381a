// Control events read from the ControlEvent table and carried out on the
// user-interface side.
#include "engine/control_events.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/actions.h"
#include "engine/dialog_model.h"
#include "engine/dialog_view.h"
#include "engine/session.h"
#include "ui/dialogs.h"
#include "win/errors.h"
#include "win/user.h"

namespace winhost::engine {
namespace {

// This limits how deep spawned dialogs may nest through button events.
constexpr int kMaxNesting = 8;

struct ControlEvent {
  std::u16string event;
  std::u16string argument;
  std::u16string condition;
  int ordering = 0;
};

struct EndingName {
  std::u16string_view argument;
  DialogEnd end;
};
constexpr std::array<EndingName, 11> kEndings{{
    {u"Return", {DialogEnd::Return, 0}},
    {u"Exit", {DialogEnd::Exit, 0}},
    {u"Retry", {DialogEnd::Retry, 0}},
    {u"Ignore", {DialogEnd::Ignore, 0}},
    {u"ErrorOk", {DialogEnd::Error, win::IDOK}},
    {u"ErrorCancel", {DialogEnd::Error, win::IDCANCEL}},
    {u"ErrorAbort", {DialogEnd::Error, win::IDABORT}},
    {u"ErrorRetry", {DialogEnd::Error, win::IDRETRY}},
    {u"ErrorIgnore", {DialogEnd::Error, win::IDIGNORE}},
    {u"ErrorYes", {DialogEnd::Error, win::IDYES}},
    {u"ErrorNo", {DialogEnd::Error, win::IDNO}},
}};

void Note(const Session& session, const std::u16string& line) { session.Log().EngineLine(session.Side(), line); }

std::vector<ControlEvent> EventsOf(const Session& session, std::u16string_view dialog, std::u16string_view control) {
  std::vector<ControlEvent> events;
  if (!session.Pkg().HasTable("ControlEvent")) return events;
  msi::Record parameters(2);
  parameters.SetText(1, std::u16string(dialog));
  parameters.SetText(2, std::u16string(control));
  for (const msi::Record& row : session.Pkg().Select(
           "SELECT `Event`, `Argument`, `Condition`, `Ordering` FROM `ControlEvent` WHERE `Dialog_` = ? AND `Control_` = ?",
           &parameters))
    events.push_back({row.Text(1), row.Text(2), row.Text(3), row.IsNull(4) ? 0 : row.Integer(4)});
  // Rows with a null Ordering sort as 0. The sort is stable, so ties keep the order in which
  // Select returned them.
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.ordering < b.ordering; });
  return events;
}

// The argument is matched with exact case. An empty or unknown name is logged and ends the dialog
// as Return.
DialogEnd EndingOf(const Session& session, std::u16string_view dialog, const std::u16string& argument) {
  for (const EndingName& entry : kEndings)
    if (entry.argument == argument) return entry.end;
  Note(session, u"Dialog " + std::u16string(dialog) +
                    (argument.empty() ? u": EndDialog names no way to end it"
                                      : u": EndDialog " + argument + u" is no way to end a dialog") +
                    u"; it returns.");
  return {DialogEnd::Return, 0};
}

DialogEnd RunEvents(Session& client, std::u16string_view dialog, std::u16string_view control, int depth);

DialogEnd Answer(Session& client, const ui::ShownDialog& view, int depth) {
  const int pressed = ui::AskDialog(view);
  // AskDialog gives a negative value when no button can be pressed. Otherwise it gives an index
  // into view.controls.
  if (pressed < 0) {
    Note(client, u"Dialog " + view.name + u" has no button that can be pressed; it is closed.");
    return {DialogEnd::Return, 0};
  }
  const std::u16string button = view.controls[static_cast<std::size_t>(pressed)].name;
  Note(client, u"Dialog " + view.name + u": " + button + u" pressed.");
  DialogEnd end = RunEvents(client, view.name, button, depth + 1);
  // A button whose events leave the dialog open still closes it here as Return, so every press
  // ends the shown dialog.
  if (end.kind == DialogEnd::Stay) end.kind = DialogEnd::Return;
  end.pressed = pressed;
  return end;
}

// A modal dialog spawned by an event; its Exit ends the dialog under it too.
DialogEnd Spawn(Session& client, const std::u16string& dialog, int depth) {
  const auto model = LoadDialog(client, dialog);
  if (!model) return {};
  const DialogEnd end = Answer(client, ViewOf(client, *model), depth);
  // Only Exit is passed up. Any other ending of the spawned dialog yields the default result, so
  // the events of the calling control go on.
  return end.kind == DialogEnd::Exit ? end : DialogEnd{};
}

DialogEnd RunEvents(Session& client, std::u16string_view dialog, std::u16string_view control, int depth) {
  // Each spawned dialog's button press adds one level. Past kMaxNesting the control's events are
  // logged and skipped.
  if (depth > kMaxNesting) {
    Note(client, u"Dialog " + std::u16string(dialog) + u": dialogs nest too deeply; " + std::u16string(control) +
                     u" does nothing.");
    return {};
  }
  for (const ControlEvent& event : EventsOf(client, dialog, control)) {
    // A condition that is false and one that fails to parse both skip the event.
    if (EvaluateCondition(event.condition, client).result != ConditionResult::True) continue;
    const std::u16string argument = client.Format(event.argument);
    const bool spawn = event.event == u"SpawnDialog" || event.event == u"SpawnWaitDialog";
    // An empty argument after formatting is logged, and the loop goes on to the next event.
    if ((spawn || event.event == u"DoAction") && argument.empty()) {
      Note(client, u"Dialog " + std::u16string(dialog) + u": " + event.event + u" of " + std::u16string(control) +
                       (spawn ? u" names no dialog." : u" names no action."));
    } else if (spawn) {
      // An Exit from a spawned dialog stops this control's remaining events, and the Exit is
      // returned so the dialogs beneath close as well.
      if (const DialogEnd end = Spawn(client, argument, depth); end.kind == DialogEnd::Exit) return end;
    } else if (event.event == u"DoAction") {
      DoAction(client, argument);  // its result does not change the button's other events
    } else if (event.event == u"EndDialog") {
      // EndDialog ends the loop, so events ordered after it do not run.
      return EndingOf(client, dialog, argument);
    } else {
      Note(client, u"Control event " + event.event + u" is not carried out here.");
    }
  }
  return {};
}

}  // namespace

DialogEnd AnswerDialog(Session& client, const ui::ShownDialog& view) { return Answer(client, view, 0); }

// The result is true only when the dialog loads, names a cancel control, and that control has
// ControlEvent rows. Their conditions are not evaluated here.
bool HasCancelEvents(const Session& session, std::u16string_view dialog) {
  const auto model = LoadDialog(session, dialog);
  return model && !model->cancel_control.empty() && !EventsOf(session, dialog, model->cancel_control).empty();
}

bool IsModeless(const Session& session, std::u16string_view dialog) {
  const auto model = LoadDialog(session, dialog);
  return model && model->Modeless();
}

// A dialog that cannot be loaded counts as success. Only an Exit ending maps to
// ERROR_INSTALL_USEREXIT.
win::UINT RunModalDialog(Session& client, std::u16string_view dialog) {
  const auto model = LoadDialog(client, dialog);
  if (!model) return win::ERROR_SUCCESS;
  return AnswerDialog(client, ViewOf(client, *model)).kind == DialogEnd::Exit ? win::ERROR_INSTALL_USEREXIT
                                                                              : win::ERROR_SUCCESS;
}

// With no dialog or no cancel control, the result is true. Otherwise it is true only when the
// cancel control's events end in Exit.
bool PressCancel(Session& client, std::u16string_view dialog) {
  const auto model = LoadDialog(client, dialog);
  if (!model || model->cancel_control.empty()) return true;
  Note(client, u"Dialog " + std::u16string(dialog) + u": " + model->cancel_control + u" pressed.");
  return RunEvents(client, dialog, model->cancel_control, 0).kind == DialogEnd::Exit;
}

}  // namespace winhost::engine
