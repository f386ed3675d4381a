// Laying out a dialog in lines of text.
#include "ui/dialog_layout.h"

#include <algorithm>

#include "common/text.h"
#include "ui/text_wrap.h"

namespace winhost::ui {
namespace {

// Dialog units are converted to terminal columns by dividing by this factor.
constexpr int kDialogUnitsPerColumn = 4;
constexpr int kNarrowest = 24;  // inner width below which no dialog is drawn
constexpr int kFrameColumns = 4;  // "| " and " |"
constexpr int kReservedRows = 2;  // the key line and the cursor's line

// The box's parts in drawing order, between the top and bottom edges.
struct Sections {
  std::vector<std::string> pictures;
  std::vector<std::string> texts;
  std::vector<std::string> bars;
  std::vector<std::string> buttons;
};

// The width is capped one column short of the terminal, leaving room for the frame, and is never
// below kNarrowest. A 200-unit dialog gives 50, which stays 50 on 80 columns but becomes 55 on 60
// columns (60 - 4 - 1). A 40-unit dialog gives 10, which is raised to 24.
int InnerWidth(const ShownDialog& dialog, int columns) {
  const int natural = std::max(dialog.width / kDialogUnitsPerColumn, kNarrowest);
  return std::max(std::min(natural, columns - kFrameColumns - 1), kNarrowest);
}

std::string Size(const ShownControl& control) {
  return std::to_string(control.width) + "x" + std::to_string(control.height);
}

// When the image could not be loaded, the chip says missing in place of the size.
std::string PictureChip(const ShownControl& control) {
  const std::string what = control.kind == ControlKind::Icon ? "icon " : "picture ";
  if (control.missing_image) return "[" + what + OneLine(control.text) + " missing]";
  return "[" + what + OneLine(control.text) + " " + Size(control) + "]";
}

// A disabled button gets parentheses even when it is the default, the default gets angle brackets
// and every other button gets square brackets.
std::string ButtonChip(const ShownDialog& dialog, std::size_t index) {
  const ShownControl& control = dialog.controls[index];
  const std::string text = OneLine(control.text);
  if (!control.enabled) return "(" + text + ")";
  if (static_cast<int>(index) == dialog.default_button) return "<" + text + ">";
  return "[" + text + "]";
}

// Chips joined by blanks into lines of at most `width` columns; a chip wider
// than a line is cut.
std::vector<std::string> JoinChips(const std::vector<std::string>& chips, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& chip : chips) {
    // A new line starts only when the line already holds a chip, so a chip wider than the line
    // sits alone and is cut below. At width 20, "[OK]" (4) plus 2 blanks plus "[Cancel]" (8) makes
    // 14, so both fit on one line.
    if (!line.empty() && Columns(line) + 2 + Columns(chip) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : "  ") + chip;
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines)
    if (Columns(l) > width) l = FitToColumns(l, width);
  return lines;
}

// Eight columns are kept for the brackets, the blank and up to "100%". At width 28 there are 20
// cells, and 45% fills 20*45/100 = 9 of them with '#' and leaves 11 '.'. A width of 8 or less
// still gets one cell.
std::string Bar(int percent, std::size_t width) {
  percent = std::clamp(percent, 0, 100);
  const std::string number = std::to_string(percent) + "%";
  const std::size_t cells = width > 8 ? width - 8 : 1;
  const std::size_t full = cells * static_cast<std::size_t>(percent) / 100;
  return "[" + std::string(full, '#') + std::string(cells - full, '.') + "] " + number;
}

// A positive reserved_lines pads the wrapped text with empty lines, or cuts it, to exactly that
// count, so the box keeps its height when the text changes. An empty text with no reservation
// takes no lines.
std::vector<std::string> TextLines(const ShownControl& control, std::size_t width) {
  std::vector<std::string> lines = WrapText(control.text, width);
  if (control.reserved_lines > 0) {
    lines.resize(static_cast<std::size_t>(control.reserved_lines));
  } else if (control.text.empty()) {
    lines.clear();
  }
  return lines;
}

// The push buttons as the dialog places them: top to bottom, left to right.
std::vector<std::size_t> ButtonsInRow(const ShownDialog& dialog) {
  // Only visible push buttons are listed. stable_sort keeps control order for buttons at the same
  // position.
  std::vector<std::size_t> buttons;
  for (std::size_t i = 0; i < dialog.controls.size(); ++i)
    if (dialog.controls[i].kind == ControlKind::PushButton && dialog.controls[i].visible) buttons.push_back(i);
  std::stable_sort(buttons.begin(), buttons.end(), [&](std::size_t a, std::size_t b) {
    const ShownControl& first = dialog.controls[a];
    const ShownControl& second = dialog.controls[b];
    return first.y != second.y ? first.y < second.y : first.x < second.x;
  });
  return buttons;
}

// Hidden controls are skipped. Any number of Line controls adds a single rule, drawn after all the
// bars. The button chips are joined in reading order and then right-aligned.
Sections Lay(const ShownDialog& dialog, std::size_t width) {
  Sections sections;
  std::vector<std::string> pictures;
  bool rule = false;
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const ShownControl& control = dialog.controls[i];
    if (!control.visible) continue;
    switch (control.kind) {
      case ControlKind::Picture:
      case ControlKind::Icon: pictures.push_back(PictureChip(control)); break;
      case ControlKind::Text:
        for (std::string& line : TextLines(control, width)) sections.texts.push_back(std::move(line));
        break;
      case ControlKind::ProgressBar: sections.bars.push_back(Bar(control.percent, width)); break;
      case ControlKind::PushButton: break;
      case ControlKind::Line: rule = true; break;
      case ControlKind::Other: break;
    }
  }
  sections.pictures = JoinChips(pictures, width);
  if (rule) sections.bars.push_back(std::string(width, '-'));
  std::vector<std::string> chips;
  for (std::size_t index : ButtonsInRow(dialog)) chips.push_back(ButtonChip(dialog, index));
  sections.buttons = JoinChips(chips, width);
  if (sections.buttons.empty()) sections.buttons.emplace_back();  // the row stays when Cancel hides
  // Each button line is padded on the left up to the width: at width 30, "[OK]  [Cancel]" (14
  // columns) gets 16 blanks.
  for (std::string& line : sections.buttons) line = std::string(width - Columns(line), ' ') + line;
  return sections;
}

// Cuts what does not fit: pictures first, then text from the end, then bars.
void FitRows(Sections& sections, std::size_t rows) {
  // The 2 counts the top and bottom edges. The buttons are never cut, so a very short terminal can
  // still get a box taller than rows.
  const auto total = [&] {
    return 2 + sections.pictures.size() + sections.texts.size() + sections.bars.size() + sections.buttons.size();
  };
  while (total() > rows && !sections.pictures.empty()) sections.pictures.pop_back();
  // Kept text lines end with "..." in place of the last one. With rows 10, 8 texts, 1 bar and 1
  // button row, the total is 12 and 2 over: 6 lines are kept, the sixth becomes "...", and the
  // total is 10.
  if (total() > rows && !sections.texts.empty()) {
    const std::size_t over = total() - rows;
    const std::size_t keep = over >= sections.texts.size() ? 0 : sections.texts.size() - over;
    sections.texts.resize(keep);
    if (keep > 0) sections.texts.back() = "...";
  }
  while (total() > rows && !sections.bars.empty()) sections.bars.pop_back();
}

// The dashes make the edge width + 4 columns, matching the side and bottom lines. For width 24 and
// title "Setup", the head "+- Setup " is 9 columns, then 18 dashes and "+" give 28.
std::string TopEdge(const std::u16string& title, std::size_t width) {
  std::string caption = OneLine(title);
  if (Columns(caption) > width - 2) caption = FitToColumns(caption, width - 2);
  const std::string head = "+- " + caption + " ";
  return head + std::string(width + kFrameColumns - 1 - Columns(head), '-') + "+";
}

}  // namespace

// Two rows are reserved for the key line and the cursor, and a terminal with fewer than two rows
// leaves no room at all. Each content line is fitted to the inner width between "| " and " |".
std::vector<std::string> DialogBox(const ShownDialog& dialog, int columns, int rows) {
  const std::size_t width = static_cast<std::size_t>(InnerWidth(dialog, columns));
  Sections sections = Lay(dialog, width);
  FitRows(sections, static_cast<std::size_t>(std::max(rows - kReservedRows, 0)));
  std::vector<std::string> lines{TopEdge(dialog.title, width)};
  for (const auto* section : {&sections.pictures, &sections.texts, &sections.bars, &sections.buttons})
    for (const std::string& line : *section) lines.push_back("| " + FitToColumns(line, width) + " |");
  lines.push_back("+" + std::string(width + 2, '-') + "+");
  return lines;
}

// A live dialog shows only the Cancel keys. Otherwise each pressable button with a key letter is
// listed in row order, followed by Enter for the default button and Esc for the cancel button. The
// line is empty when no key applies.
std::string KeyLine(const ShownDialog& dialog, bool live) {
  if (live) return IsPressable(dialog, dialog.cancel_button) ? "Esc or c: Cancel" : "";
  std::string keys;
  for (std::size_t i : ButtonsInRow(dialog)) {
    const ShownControl& control = dialog.controls[i];
    if (!IsPressable(dialog, static_cast<int>(i)) || control.key == 0) continue;
    keys += (keys.empty() ? "" : ", ") + std::string(1, control.key) + " " + OneLine(control.text);
  }
  if (IsPressable(dialog, dialog.default_button))
    keys += (keys.empty() ? "" : ", ") + std::string("Enter ") +
            OneLine(dialog.controls[static_cast<std::size_t>(dialog.default_button)].text);
  if (IsPressable(dialog, dialog.cancel_button))
    keys += (keys.empty() ? "" : ", ") + std::string("Esc ") +
            OneLine(dialog.controls[static_cast<std::size_t>(dialog.cancel_button)].text);
  return keys.empty() ? "" : "Keys: " + keys;
}

}  // namespace winhost::ui
