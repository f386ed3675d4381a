// A dialog as the user sees it, already formatted: what the installer engine
// hands to the host's user interface, which draws it on the terminal or
// answers it from the script, and writes it to the transcript.  Nothing here
// knows the package's tables.
#pragma once

#include <string>
#include <vector>

namespace winhost::ui {

enum class ControlKind { Text, PushButton, Picture, Icon, ProgressBar, Line, Other };

struct ShownControl {
  std::u16string name;
  ControlKind kind = ControlKind::Other;
  /// Text and PushButton: the text shown (mnemonic marks already taken out);
  /// Picture and Icon: the name of the image.
  std::u16string text;
  int x = 0;       ///< dialog units: where the control stands
  int y = 0;
  int width = 0;   ///< dialog units; for an icon its pixel size when it has one
  int height = 0;
  bool visible = true;
  bool enabled = true;
  bool missing_image = false;  ///< a picture or icon the package does not hold
  int percent = 0;             ///< ProgressBar: 0..100
  /// Text: lines kept for it on a terminal whatever it holds (a text that
  /// changes while the dialog is up), 0 for as many as it needs.
  int reserved_lines = 0;
  /// PushButton: the key that presses it (lower case), 0 for none.
  char key = 0;
  /// PushButton: the word of WINHOST_ANSWERS and of the transcript.
  std::string answer;
};

struct ShownDialog {
  std::u16string name;
  std::u16string title;
  int width = 0;  ///< dialog units
  int height = 0;
  /// Tab order first, then the controls outside it in table order.
  std::vector<ShownControl> controls;
  int default_button = -1;  ///< index into controls, -1 for none
  int cancel_button = -1;
};

/// The texts of the dialog's text controls, in the order of `controls`.
std::vector<std::u16string> TextsOf(const ShownDialog& dialog);

/// Index of the enabled, visible push button whose answer word (or shown
/// text) is `answer`; -1 when none is.
int ButtonForAnswer(const ShownDialog& dialog, const std::string& answer);

/// The button pressed when the user gives no answer: the default button,
/// else the cancel button, else the first enabled one; -1 when there is none.
int FallbackButton(const ShownDialog& dialog);

/// Whether a control is a push button that can be pressed now.
bool IsPressable(const ShownDialog& dialog, int index);

}  // namespace winhost::ui
