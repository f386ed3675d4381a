// Control events of the cancel path, read from the Dialog, Control and
// ControlEvent tables.
#include "engine/control_events.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "engine/actions.h"
#include "engine/session.h"
#include "ui/script.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

constexpr int kMaxNesting = 8;
constexpr long kModal = 2;  // Dialog attribute bit

struct ControlEvent {
  std::u16string event;
  std::u16string argument;
  std::u16string condition;
  int ordering = 0;
};

enum class Outcome { Continue, Return, Exit };

std::u16string DialogColumn(const Session& session, std::u16string_view dialog, const char* column) {
  if (!session.Pkg().HasTable("Dialog")) return {};
  const auto row = session.Pkg().SelectOne(std::string("SELECT `") + column + "` FROM `Dialog` WHERE `Dialog` = ?", dialog);
  return row ? row->Text(1) : u"";
}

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
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.ordering < b.ordering; });
  return events;
}

// Text without {\Style} and {&Style} switches, as a drawn dialog shows it.
std::u16string WithoutStyles(std::u16string text) {
  for (std::size_t at = text.find(u"{\\"); at != std::u16string::npos; at = text.find(u"{\\", at)) {
    const std::size_t close = text.find(u'}', at);
    if (close == std::u16string::npos) break;
    text.erase(at, close - at + 1);
  }
  return text;
}

struct Control {
  std::u16string name;
  std::u16string type;
  std::u16string text;
};

std::vector<Control> ControlsOf(const Session& session, std::u16string_view dialog) {
  std::vector<Control> controls;
  if (!session.Pkg().HasTable("Control")) return controls;
  msi::Record parameters(1);
  parameters.SetText(1, std::u16string(dialog));
  for (const msi::Record& row :
       session.Pkg().Select("SELECT `Control`, `Type`, `Text` FROM `Control` WHERE `Dialog_` = ?", &parameters))
    controls.push_back({row.Text(1), row.Text(2), row.Text(3)});
  return controls;
}

// The button the answer names ("yes" presses Yes), else the default button.
std::u16string PressedButton(const Session& session, std::u16string_view dialog, const std::vector<Control>& controls,
                             std::string& answer) {
  if (ui::CurrentUiMode() == ui::UiMode::Script)
    if (auto next = ui::NextScriptAnswer()) answer = *next;
  for (const Control& control : controls)
    if (control.type == u"PushButton" && common::EqualsNoCase(control.name, common::FromUtf8(answer))) return control.name;
  const std::u16string fallback = DialogColumn(session, dialog, "Control_Default");
  answer = common::ToUtf8(common::ToLower(fallback));
  return fallback;
}

void Transcribe(const Session& session, std::u16string_view dialog, const std::vector<Control>& controls,
                const std::string& answer) {
  std::string texts;
  for (const Control& control : controls) {
    if (control.type != u"Text") continue;
    texts += (texts.empty() ? "" : ",") + ui::JsonString(WithoutStyles(session.Format(control.text)));
  }
  ui::AppendTranscript("{\"kind\":\"dialog\",\"name\":" + ui::JsonString(dialog) +
                       ",\"title\":" + ui::JsonString(session.Format(DialogColumn(session, dialog, "Title"))) +
                       ",\"texts\":[" + texts + "],\"answer\":" + ui::JsonString(common::FromUtf8(answer)) + "}");
}

Outcome RunEvents(Session& client, std::u16string_view dialog, std::u16string_view control, int depth);

// A modal dialog spawned by an event: it takes an answer and runs the events
// of the button pressed.
Outcome SpawnDialog(Session& client, std::u16string_view dialog, int depth) {
  const std::vector<Control> controls = ControlsOf(client, dialog);
  std::string answer;
  const std::u16string button = PressedButton(client, dialog, controls, answer);
  Transcribe(client, dialog, controls, answer);
  client.Log().EngineLine(client.Side(), u"Dialog " + std::u16string(dialog) + u": " + button + u" pressed.");
  const Outcome outcome = RunEvents(client, dialog, button, depth + 1);
  return outcome == Outcome::Exit ? Outcome::Exit : Outcome::Continue;
}

Outcome RunEvents(Session& client, std::u16string_view dialog, std::u16string_view control, int depth) {
  if (depth > kMaxNesting) return Outcome::Continue;
  for (const ControlEvent& event : EventsOf(client, dialog, control)) {
    if (EvaluateCondition(event.condition, client).result != ConditionResult::True) continue;
    const std::u16string argument = client.Format(event.argument);
    if (event.event == u"SpawnDialog" || event.event == u"SpawnWaitDialog") {
      if (SpawnDialog(client, argument, depth) == Outcome::Exit) return Outcome::Exit;
    } else if (event.event == u"DoAction") {
      DoAction(client, argument);  // its result does not change the button's other events
    } else if (event.event == u"EndDialog") {
      return argument == u"Exit" ? Outcome::Exit : Outcome::Return;
    } else {
      client.Log().EngineLine(client.Side(), u"Control event " + event.event + u" is not carried out here.");
    }
  }
  return Outcome::Continue;
}

}  // namespace

bool HasCancelEvents(const Session& session, std::u16string_view dialog) {
  const std::u16string cancel = DialogColumn(session, dialog, "Control_Cancel");
  return !cancel.empty() && !EventsOf(session, dialog, cancel).empty();
}

bool IsModeless(const Session& session, std::u16string_view dialog) {
  const std::u16string attributes = DialogColumn(session, dialog, "Attributes");
  if (attributes.empty() || attributes.size() > 10 || attributes.find_first_not_of(u"0123456789") != std::u16string::npos)
    return false;
  return (std::stoll(common::ToUtf8(attributes)) & kModal) == 0;
}

win::UINT RunModalDialog(Session& client, std::u16string_view dialog) {
  return SpawnDialog(client, dialog, 0) == Outcome::Exit ? win::ERROR_INSTALL_USEREXIT : win::ERROR_SUCCESS;
}

bool PressCancel(Session& client, std::u16string_view dialog) {
  const std::u16string cancel = DialogColumn(client, dialog, "Control_Cancel");
  if (cancel.empty()) return true;
  client.Log().EngineLine(client.Side(), u"Dialog " + std::u16string(dialog) + u": " + cancel + u" pressed.");
  return RunEvents(client, dialog, cancel, 0) == Outcome::Exit;
}

}  // namespace winhost::engine
