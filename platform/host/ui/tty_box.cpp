// The terminal message box: a framed box with caption, text and buttons, and
// the answer read as a line (a button's first letter, Enter for the default).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "ui/box_buttons.h"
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

void DrawBox(std::FILE* out, const std::string& caption, const std::vector<std::string>& lines,
             const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::string button_row;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (i) button_row += "  ";
    button_row += std::string(i == default_index ? "<" : "[") + buttons[i].label + (i == default_index ? ">" : "]");
  }
  std::size_t width = std::max(Columns(caption) + 2, Columns(button_row));
  for (const auto& line : lines) width = std::max(width, Columns(line));
  const std::string rule(width + 2, '-');
  std::fprintf(out, "\n+%s+\n| %s |\n+%s+\n", rule.c_str(), FitToColumns(caption, width).c_str(), rule.c_str());
  for (const auto& line : lines) std::fprintf(out, "| %s |\n", FitToColumns(line, width).c_str());
  const std::size_t indent = width - Columns(button_row);
  std::fprintf(out, "| %s |\n| %s%s |\n+%s+\n", std::string(width, ' ').c_str(), std::string(indent, ' ').c_str(),
               button_row.c_str(), rule.c_str());
}

void DrawPrompt(std::FILE* out, const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::string keys;
  for (const auto& button : buttons) keys += std::string(keys.empty() ? "" : ", ") + char(button.label[0] | 0x20) + "=" + button.label;
  std::fprintf(out, "Answer (%s; Enter=%s): ", keys.c_str(), buttons[default_index].label);
  std::fflush(out);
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

}  // namespace

std::size_t AskOnTerminal(const std::u16string& caption, const std::u16string& text, win::UINT style,
                          const std::vector<BoxButton>& buttons, std::size_t default_index) {
  std::FILE* terminal = std::fopen("/dev/tty", "r+e");
  std::FILE* in = terminal ? terminal : stdin;
  std::FILE* out = terminal ? terminal : stderr;
  DrawBox(out, common::ToUtf8(caption), WrapText(common::FromUtf8(IconWord(style)) + text, kMaxTextWidth), buttons, default_index);
  std::size_t chosen = ClosedBoxAnswer(buttons, default_index);
  for (;;) {
    DrawPrompt(out, buttons, default_index);
    char line[256];
    if (!std::fgets(line, sizeof line, in)) break;
    if (const auto button = ButtonOfLine(line, buttons, default_index)) {
      chosen = *button;
      break;
    }
  }
  if (terminal) std::fclose(terminal);
  return chosen;
}

}  // namespace winhost::ui
