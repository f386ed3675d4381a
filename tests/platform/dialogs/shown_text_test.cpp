// Text as dialogs show it, and dialogs laid out for terminals of any size.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "platform/host/engine/control_text.h"
#include "platform/host/ui/dialog_layout.h"
#include "platform/host/ui/text_wrap.h"

namespace {

using winhost::engine::CutForDisplay;
using winhost::engine::kMaxShownText;
using winhost::engine::WithoutMnemonicMarks;
using winhost::engine::WithoutStyleSwitches;
namespace ui = winhost::ui;

// A switch is "{\" or "{&" followed by a name without blanks and a closing brace. It is removed
// wherever it stands, and its name is collected in order. An empty name, a name with a blank,
// braces without a backslash or ampersand, and an unclosed switch all stay as text.
TEST(ShownText, StyleSwitchesAreTakenOutWhereverTheyStand) {
  const struct {
    std::u16string in, out;
    std::vector<std::u16string> styles;
  } cases[] = {
      {u"{\\VerdanaBold13}Downloading Tessaly", u"Downloading Tessaly", {u"VerdanaBold13"}},
      {u"{&DlgFontBold8}Title {\\Small_1.x}end", u"Title end", {u"DlgFontBold8", u"Small_1.x"}},
      {u"{\\}not a switch {\\with blank} {x}", u"{\\}not a switch {\\with blank} {x}", {}},
      {u"unclosed {\\Style", u"unclosed {\\Style", {}},
      {u"", u"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> styles;
    EXPECT_EQ(WithoutStyleSwitches(c.in, &styles), c.out) << common::ToUtf8(c.in);
    EXPECT_EQ(styles, c.styles) << common::ToUtf8(c.in);
  }
}

// "&&" shows one ampersand and marks nothing. Every single ampersand is removed, but only the
// first one picks the key: "a&b&c" gives 'b'. A trailing ampersand marks nothing, so the key stays
// 0.
TEST(ShownText, ASingleAmpersandMarksTheKeyAndIsNotShown) {
  const struct {
    std::u16string in, out;
    char16_t mnemonic;
  } cases[] = {
      {u"&Yes", u"Yes", u'Y'},           {u"< &Back", u"< Back", u'B'},
      {u"Fish && &Chips", u"Fish & Chips", u'C'}, {u"a&b&c", u"abc", u'b'},
      {u"trailing&", u"trailing", 0},    {u"none", u"none", 0},
  };
  for (const auto& c : cases) {
    char16_t mnemonic = 0;
    EXPECT_EQ(WithoutMnemonicMarks(c.in, &mnemonic), c.out) << common::ToUtf8(c.in);
    EXPECT_EQ(mnemonic, c.mnemonic) << common::ToUtf8(c.in);
  }
}

// Text of exactly kMaxShownText units stays whole. Longer text is cut to kMaxShownText units in
// total, ending in "...".
TEST(ShownText, LongTextsAreCutNeverSplittingACharacter) {
  EXPECT_EQ(CutForDisplay(u"short"), u"short");
  const std::u16string exact(kMaxShownText, u'x');
  EXPECT_EQ(CutForDisplay(exact), exact);
  const std::u16string cut = CutForDisplay(std::u16string(100000, u'x'));
  EXPECT_EQ(cut.size(), kMaxShownText);
  EXPECT_EQ(cut.substr(cut.size() - 3), u"...");
  // A surrogate pair across the cut stays whole or goes whole.
  std::u16string pairs;
  while (pairs.size() < 2 * kMaxShownText) pairs += u"\U0001F600";
  // Each emoji takes two UTF-16 units. An even count before "..." means no half pair was kept,
  // which may leave the result one unit short of the maximum.
  const std::u16string cut_pairs = CutForDisplay(pairs);
  const std::u16string before_mark = cut_pairs.substr(0, cut_pairs.size() - 3);
  EXPECT_EQ(before_mark.size() % 2, 0u);
  EXPECT_LE(cut_pairs.size(), kMaxShownText);
}

// Every control gets the same 56 x 17 size; the layout tests only look at kind, text and order.
ui::ShownControl Control(ui::ControlKind kind, std::u16string name, std::u16string text) {
  ui::ShownControl control;
  control.kind = kind;
  control.name = std::move(name);
  control.text = std::move(text);
  control.width = 56;
  control.height = 17;
  return control;
}

// Tests reach controls by index: 0 picture, 1 text, 2 action text, 3 bar, 4 Back, 5 Cancel. Cancel
// at index 5 is both the cancel and the default button. Two reserved lines for the action text
// keep its room fixed as the text changes.
ui::ShownDialog ProgressLike(std::u16string text) {
  ui::ShownDialog dialog;
  dialog.name = u"ProgressDlg";
  dialog.title = u"Tessaly 2.0 Setup";
  dialog.width = 370;
  dialog.height = 270;
  dialog.controls.push_back(Control(ui::ControlKind::Picture, u"BannerBitmap", u"BannerBitmap"));
  dialog.controls.push_back(Control(ui::ControlKind::Text, u"Text", std::move(text)));
  auto action = Control(ui::ControlKind::Text, u"ActionText", u"");
  action.reserved_lines = 2;
  dialog.controls.push_back(action);
  dialog.controls.push_back(Control(ui::ControlKind::ProgressBar, u"ProgressBar", u""));
  auto back = Control(ui::ControlKind::PushButton, u"Back", u"< Back");
  back.enabled = false;
  dialog.controls.push_back(back);
  dialog.controls.push_back(Control(ui::ControlKind::PushButton, u"Cancel", u"Cancel"));
  dialog.cancel_button = dialog.default_button = 5;
  return dialog;
}

// The cases go down to a 10 x 3 terminal and up to a 100000-character text.
TEST(DialogLayout, EveryLineFitsTheTerminalAndTheBoxKeepsItsSize) {
  const std::u16string huge(100000, u'w');
  const struct {
    int columns, rows;
    std::u16string text;
  } cases[] = {{80, 24, u"Please wait."}, {200, 60, u"Please wait."}, {30, 10, u"Please wait."},
               {10, 3, u"Please wait."},  {80, 24, huge},              {40, 6, huge}};
  for (const auto& c : cases) {
    ui::ShownDialog dialog = ProgressLike(c.text);
    const auto lines = ui::DialogBox(dialog, c.columns, c.rows);
    const std::size_t narrowest = 24 + 4;  // a box is never narrower than this
    // Each line fits in columns - 1, but never below 28. For 10 x 3 that limit is max(9, 28) = 28,
    // and at most max(1, 3) = 3 lines.
    for (const std::string& line : lines)
      EXPECT_LE(ui::Columns(line), std::max<std::size_t>(static_cast<std::size_t>(c.columns) - 1, narrowest))
          << c.columns << "x" << c.rows << ": " << line;
    // A box has at most rows - 2 lines, and never fewer than 3 are allowed. For 40 x 6 that is 4
    // lines.
    EXPECT_LE(lines.size(), std::max<std::size_t>(static_cast<std::size_t>(c.rows) - 2, 3u)) << c.columns << "x" << c.rows;
    // The last line is the bottom border, and the line above it holds the buttons.
    EXPECT_NE(lines.back().find("+---"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("<Cancel>"), std::string::npos) << "the buttons always show";
    // The bar moving and the action text changing keep the same lines.
    dialog.controls[2].text = u"Downloaded 1.0 MB of 2.0 MB of big.msi from 127.0.0.1 and a good deal more text";
    dialog.controls[3].percent = 57;
    // A longer action text and a new percent must not change the line count.
    EXPECT_EQ(ui::DialogBox(dialog, c.columns, c.rows).size(), lines.size()) << c.columns << "x" << c.rows;
  }
}

TEST(DialogLayout, ShowsTitleTextsPicturesBarAndButtons) {
  ui::ShownDialog dialog = ProgressLike(u"Please wait while the Setup Wizard downloads Tessaly 2.0.");
  dialog.controls[3].percent = 45;
  // With missing_image false, the picture shows as its name and size in brackets.
  dialog.controls[0].missing_image = false;
  std::string box;
  for (const std::string& line : ui::DialogBox(dialog, 100, 40)) box += line + "\n";
  // A disabled button shows in parentheses and an enabled one in angle brackets.
  for (const char* part : {"+- Tessaly 2.0 Setup -", "[picture BannerBitmap 56x17]",
                           "| Please wait while the Setup Wizard downloads Tessaly 2.0.", "] 45%", "(< Back)",
                           "<Cancel>"})
    EXPECT_NE(box.find(part), std::string::npos) << part << "\n" << box;
  EXPECT_EQ(ui::KeyLine(dialog, true), "Esc or c: Cancel");
  // Buttons stand in a row as the dialog places them, whatever the tab order.
  dialog.controls[4].x = 300;
  dialog.controls[5].x = 100;
  box.clear();
  for (const std::string& line : ui::DialogBox(dialog, 100, 40)) box += line + "\n";
  EXPECT_NE(box.find("<Cancel>  (< Back)"), std::string::npos) << box;
  // Hiding Cancel takes away its key line.
  dialog.controls[5].visible = false;
  EXPECT_EQ(ui::KeyLine(dialog, true), "") << "no key while Cancel is hidden";
}

// A break drops the blanks at it, and a word wider than the width is split. Each of \r\n, \r and
// \n ends one line. Tab and escape each show as a single blank.
TEST(TextWrap, WrapsAtBlanksAndShowsControlCharactersAsBlanks) {
  EXPECT_EQ(ui::WrapText(u"one two three", 7), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(ui::WrapText(u"ab.  cd", 4), (std::vector<std::string>{"ab.", "cd"}));
  EXPECT_EQ(ui::WrapText(u"abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(ui::WrapText(u"a\r\nb\rc\nd", 10), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(ui::WrapText(u"tab\there\x1b[2J", 20), (std::vector<std::string>{"tab here [2J"}));
  // FitToColumns counts columns, not bytes: the two-byte UTF-8 character counts as one column.
  // Shorter text is padded with blanks.
  EXPECT_EQ(ui::FitToColumns("h\xC3\xA9llo", 3), "h\xC3\xA9l");
  EXPECT_EQ(ui::FitToColumns("ab", 4), "ab  ");
}

}  // namespace
