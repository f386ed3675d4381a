// Modal dialogs: answered at the terminal or from the script, and written to
// the transcript.
#include <algorithm>

#include "common/text.h"

#include "ui/dialog_layout.h"
#include "ui/dialogs.h"
#include "ui/live_dialog_slot.h"
#include "ui/script.h"
#include "ui/terminal.h"
#include "ui/text_wrap.h"

namespace winhost::ui {
namespace {

// The next scripted item when it names one of the buttons, else the
// fallback button.  An item that fits no button is still used up.
int AnswerFromScript(const ShownDialog& dialog) {
  if (const auto item = NextScriptAnswer()) {
    const int named = ButtonForAnswer(dialog, *item);
    if (named >= 0) return named;
  }
  return FallbackButton(dialog);
}

int ButtonOfKey(const ShownDialog& dialog, const Key& key) {
  switch (key.kind) {
    case Key::Enter: return IsPressable(dialog, dialog.default_button) ? dialog.default_button : -1;
    case Key::Escape: return IsPressable(dialog, dialog.cancel_button) ? dialog.cancel_button : -1;
    case Key::Letter:
      for (std::size_t i = 0; i < dialog.controls.size(); ++i)
        if (IsPressable(dialog, static_cast<int>(i)) && dialog.controls[i].key == key.letter) return static_cast<int>(i);
      return -1;
    default: return -1;
  }
}

std::string Drawing(const ShownDialog& dialog, Terminal& terminal) {
  const int columns = terminal.Columns();
  std::string out = "\n";
  for (const std::string& line : DialogBox(dialog, columns, terminal.Rows())) out += line + "\n";
  const std::string keys = KeyLine(dialog, false);
  if (!keys.empty()) out += FitToColumns(keys, static_cast<std::size_t>(std::max(columns - 1, 1)));
  return out;
}

// Asks at the terminal; -2 when its input ended before an answer.
int AskOnTerminal(const ShownDialog& dialog) {
  Terminal& terminal = Terminal::Instance();
  std::lock_guard guard(terminal.Lock());
  terminal.EnterKeyMode();
  terminal.Write(Drawing(dialog, terminal));
  int chosen = -2;
  for (;;) {
    const Key key = terminal.ReadKey(-1);
    if (key.kind == Key::End) break;
    chosen = ButtonOfKey(dialog, key);
    if (chosen >= 0) break;
  }
  terminal.Write("\n");
  terminal.LeaveKeyMode();
  if (LiveDialog* live = LiveDialogInView()) live->DrawAgain();
  return chosen;
}

}  // namespace

bool AnswersComeFromScript() {
  return CurrentUiMode() == UiMode::Script || !Terminal::Instance().Interactive();
}

int AskDialog(const ShownDialog& dialog) {
  // A dialog no button of which can be pressed takes no answer: the
  // scripted ones stay for the boxes that ask.
  if (FallbackButton(dialog) < 0) {
    const std::string none;
    AppendTranscript(DialogRow(dialog, &none));
    return -1;
  }
  int chosen = AnswersComeFromScript() ? -2 : AskOnTerminal(dialog);
  if (chosen == -2) chosen = AnswerFromScript(dialog);
  const std::string answer = chosen >= 0 ? dialog.controls[static_cast<std::size_t>(chosen)].answer : "";
  AppendTranscript(DialogRow(dialog, &answer));
  return chosen;
}

std::string DialogRow(const ShownDialog& dialog, const std::string* answer) {
  std::string texts;
  for (const std::u16string& text : TextsOf(dialog)) texts += (texts.empty() ? "" : ",") + JsonString(text);
  std::string row = "{\"kind\":\"dialog\",\"name\":" + JsonString(dialog.name) + ",\"title\":" + JsonString(dialog.title) +
                    ",\"texts\":[" + texts + "]";
  if (answer) row += ",\"answer\":" + JsonString(common::FromUtf8(*answer));
  return row + "}";
}

}  // namespace winhost::ui
