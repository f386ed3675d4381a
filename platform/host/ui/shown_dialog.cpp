// Questions every user interface asks of a shown dialog.
#include "ui/shown_dialog.h"

#include "common/text.h"

namespace winhost::ui {

std::vector<std::u16string> TextsOf(const ShownDialog& dialog) {
  std::vector<std::u16string> texts;
  for (const ShownControl& control : dialog.controls)
    if (control.kind == ControlKind::Text) texts.push_back(control.text);
  return texts;
}

bool IsPressable(const ShownDialog& dialog, int index) {
  // An index of -1 (no such button) or past the end gives false, so callers can pass
  // default_button or cancel_button without checking them first.
  if (index < 0 || static_cast<std::size_t>(index) >= dialog.controls.size()) return false;
  const ShownControl& control = dialog.controls[static_cast<std::size_t>(index)];
  return control.kind == ControlKind::PushButton && control.visible && control.enabled;
}

int ButtonForAnswer(const ShownDialog& dialog, const std::string& answer) {
  // Without this, an empty answer would match a pressable button whose answer word is empty.
  if (answer.empty()) return -1;
  const std::u16string wide = common::FromUtf8(answer);
  // The first pass matches answer words only and the second matches shown text, so an answer word
  // at index 3 beats a button at index 1 whose text merely equals it.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      const ShownControl& control = dialog.controls[i];
      if (!IsPressable(dialog, static_cast<int>(i))) continue;
      // Answer words compare exactly; shown text compares without regard to case, in UTF-16.
      const bool named = pass == 0 ? control.answer == answer : common::EqualsNoCase(control.text, wide);
      if (named) return static_cast<int>(i);
    }
  }
  return -1;
}

int FallbackButton(const ShownDialog& dialog) {
  if (IsPressable(dialog, dialog.default_button)) return dialog.default_button;
  if (IsPressable(dialog, dialog.cancel_button)) return dialog.cancel_button;
  // The controls are in tab order first, so the last resort is the first pressable button in that
  // order.
  for (std::size_t i = 0; i < dialog.controls.size(); ++i)
    if (IsPressable(dialog, static_cast<int>(i))) return static_cast<int>(i);
  return -1;
}

}  // namespace winhost::ui
