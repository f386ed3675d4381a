// The terminal message box: a framed box with caption, text and buttons, and
// the answer a key (a button's first letter, Enter for the default, Esc for
// Cancel); without a terminal, a line of standard input.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "ui/box_buttons.h"
#include "ui/dialogs.h"
#include "ui/live_dialog_slot.h"
#include "ui/terminal.h"
#include "ui/text_wrap.h"
#include "win/user.h"

namespace winhost::ui {
namespace {

constexpr std::size_t kMaxTextWidth = 72;

const char* IconWord(win::UINT style) {
  switch (style & 0xF0) {
    case 0x10: return "Error: ";
    case 0x20: return "Question: ";
    case 0x30: return "Warning: ";
    case 0x40: return "Information: ";
    default: return "";
  }
}

std::string Drawing(const std::string& caption, const std::vector<std::string>& lines,
                    const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::string button_row;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i) button_row += "  ";
    button_row += std::string(i == default_index ? "<" : "[") + buttons[i].label + (i == default_index ? ">" : "]");
  }
  std::size_t width = std::max(Columns(caption) + 2, Columns(button_row));
  for (const auto& line : lines) width = std::max(width, Columns(line));
  const std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  std::string out = "\n" + rule + "| " + FitToColumns(caption, width) + " |\n" + rule;
  for (const auto& line : lines) out += "| " + FitToColumns(line, width) + " |\n";
  out += "| " + std::string(width, ' ') + " |\n";
  out += "| " + std::string(width - Columns(button_row), ' ') + button_row + " |\n" + rule;
  return out;
}

std::string Prompt(const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::string keys;
  for (const auto& button : buttons) keys += std::string(keys.empty() ? "" : ", ") + char(button.label[0] | 0x20) + "=" + button.label;
  return "Answer (" + keys + "; Enter=" + buttons[default_index].label + "): ";
}

// The index of the button an answer line names; nullopt for anything else.
std::optional<std::size_t> ButtonOfLine(const std::string& line, const std::vector<BoxButton>& buttons,
                                        std::size_t default_index) {
  const auto first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return default_index;
  const char key = static_cast<char>(line[first] | 0x20);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if ((buttons[i].label[0] | 0x20) == key) return i;
  return std::nullopt;
}

// At the end of input the box is closed: Cancel when it has one, else the default.
std::size_t ClosedBoxAnswer(const std::vector<BoxButton>& buttons, std::size_t default_index) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].id == win::IDCANCEL) return i;
  return default_index;
}

// At the terminal: single keys, drawn over whatever the terminal shows (the
// progress dialog is drawn again afterwards).
std::size_t AskWithKeys(const std::string& drawing, const std::vector<BoxButton>& buttons, std::size_t default_index) {
  Terminal& terminal = Terminal::Instance();
  std::lock_guard guard(terminal.Lock());
  terminal.EnterKeyMode();
  terminal.Write(drawing + Prompt(buttons, default_index));
  std::size_t chosen = ClosedBoxAnswer(buttons, default_index);
  for (bool answered = false; !answered;) {
    const Key key = terminal.ReadKey(-1);
    answered = key.kind == Key::End || key.kind == Key::Escape;
    if (key.kind == Key::Enter) chosen = default_index, answered = true;
    if (key.kind != Key::Letter) continue;
    if (const auto button = ButtonOfLine(std::string(1, key.letter), buttons, default_index))
      chosen = *button, answered = true;
  }
  terminal.Write("\n");
  terminal.LeaveKeyMode();
  if (LiveDialog* live = LiveDialogInView()) live->DrawAgain();
  return chosen;
}

// Without a terminal: lines from standard input, the box on standard error.
std::size_t AskWithLines(const std::string& drawing, const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::fputs(drawing.c_str(), stderr);
  std::size_t chosen = ClosedBoxAnswer(buttons, default_index);
  for (;;) {
    std::fputs(Prompt(buttons, default_index).c_str(), stderr);
    std::fflush(stderr);
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) break;
    if (const auto button = ButtonOfLine(line, buttons, default_index)) {
      chosen = *button;
      break;
    }
  }
  return chosen;
}

}  // namespace

std::size_t AskOnTerminal(const std::u16string& caption, const std::u16string& text, win::UINT style,
                          const std::vector<BoxButton>& buttons, std::size_t default_index) {
  const std::string drawing = Drawing(OneLine(caption), WrapText(common::FromUtf8(IconWord(style)) + text, kMaxTextWidth),
                                      buttons, default_index);
  return Terminal::Instance().Interactive() ? AskWithKeys(drawing, buttons, default_index)
                                            : AskWithLines(drawing, buttons, default_index);
}

}  // namespace winhost::ui
