// The error dialog: a message box drawn with the package's dialog.
#include "engine/error_dialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/control_events.h"
#include "engine/control_text.h"
#include "engine/dialog_model.h"
#include "engine/dialog_view.h"
#include "engine/session.h"
#include "win/user.h"

namespace winhost::engine {
namespace {

// A button control named by its single letter, the answer word it gets, and the ID returned when
// it is pressed.
struct ErrorButton {
  char16_t letter;
  const char* answer;
  int id;
};
constexpr std::array<ErrorButton, 7> kButtons{{
    {u'A', "abort", win::IDABORT},
    {u'C', "cancel", win::IDCANCEL},
    {u'I', "ignore", win::IDIGNORE},
    {u'N', "no", win::IDNO},
    {u'O', "ok", win::IDOK},
    {u'R', "retry", win::IDRETRY},
    {u'Y', "yes", win::IDYES},
}};

// The buttons of MB_OK ... MB_RETRYCANCEL, in the order a message box shows them.
constexpr std::array<std::u16string_view, 6> kButtonSets{u"O", u"OC", u"ARI", u"YNC", u"YN", u"RC"};

// Only one-character names match, so controls named OK or Cancel are never taken as buttons.
const ErrorButton* ButtonOfLetter(std::u16string_view name) {
  for (const ErrorButton& button : kButtons)
    if (name.size() == 1 && name[0] == button.letter) return &button;
  return nullptr;
}

// An MB_ICON bit in the style chooses the icon first; without one the message kind decides.
const char16_t* IconName(win::INSTALLMESSAGE kind, unsigned style) {
  switch (style & 0xF0) {
    case win::MB_ICONERROR: return u"Error";
    case win::MB_ICONQUESTION: return u"Question";
    case win::MB_ICONWARNING: return u"Warning";
    case win::MB_ICONINFORMATION: return u"Information";
    default: break;
  }
  if (kind == win::INSTALLMESSAGE_ERROR || kind == win::INSTALLMESSAGE_FATALEXIT) return u"Error";
  return kind == win::INSTALLMESSAGE_WARNING ? u"Warning" : u"Information";
}

void Note(const Session& session, const std::u16string& line) { session.Log().EngineLine(session.Side(), line); }

// The view with the message in ErrorText and only the wanted buttons, moved
// to the end in the order of `letters`; false (logged) when a control is
// missing.
bool Prepare(const Session& session, ui::ShownDialog& view, std::u16string_view letters, std::u16string_view text,
             const char16_t* icon) {
  std::vector<ui::ShownControl> others, buttons;
  bool has_text = false;
  // ErrorText is forced to a visible text control holding the message. ErrorIcon gets the icon's
  // name, with missing_image cleared so the name is not reported as an absent picture.
  for (ui::ShownControl& control : view.controls) {
    if (control.name == u"ErrorText") {
      control.kind = ui::ControlKind::Text;
      control.text = ShowMessageText(text);
      control.visible = has_text = true;
    } else if (control.name == u"ErrorIcon") {
      control.text = icon;
      control.missing_image = false;
    }
    // A control whose name is not a button letter, or that is not a push button, stays in `others`
    // in its view order.
    const ErrorButton* letter = ButtonOfLetter(control.name);
    if (!letter || control.kind != ui::ControlKind::PushButton) {
      others.push_back(std::move(control));
      continue;
    }
    control.answer = letter->answer;
    // Buttons the set does not ask for are hidden, disabled and kept among `others`; only the
    // wanted ones are collected.
    control.visible = control.enabled = letters.find(letter->letter) != std::u16string_view::npos;
    (control.visible ? buttons : others).push_back(std::move(control));
  }
  // A size mismatch catches a missing button, and also two push buttons with the same letter.
  if (!has_text || buttons.size() != letters.size()) {
    Note(session, u"Error dialog " + view.name + u" lacks its ErrorText control or a button " + std::u16string(letters) +
                      u" asks for; the message is shown in a message box.");
    return false;
  }
  // The buttons are sorted by their position in `letters`; for example, the set "YNC" puts Y, N, C
  // in that order.
  std::sort(buttons.begin(), buttons.end(),
            [&](const auto& a, const auto& b) { return letters.find(a.name[0]) < letters.find(b.name[0]); });
  // The buttons go last, which shifts indices. The default and cancel buttons are therefore found
  // afterwards with IndexOfLetter, not taken from the model.
  view.controls = std::move(others);
  for (ui::ShownControl& button : buttons) view.controls.push_back(std::move(button));
  return true;
}

// Only visible push buttons count, so a hidden control with the same letter is never chosen.
int IndexOfLetter(const ui::ShownDialog& view, char16_t letter) {
  for (std::size_t i = 0; i < view.controls.size(); ++i)
    if (view.controls[i].kind == ui::ControlKind::PushButton && view.controls[i].visible &&
        view.controls[i].name == std::u16string(1, letter))
      return static_cast<int>(i);
  return -1;
}

}  // namespace

std::optional<int> ShowInErrorDialog(Session& session, win::INSTALLMESSAGE kind, unsigned style,
                                     std::u16string_view text) {
  const std::u16string dialog = session.Property(u"ErrorDialog");
  // The low four bits pick the button set; values 6 and above have no entry and fall back to a
  // message box.
  const unsigned set = style & 0xF;
  if (dialog.empty() || set >= kButtonSets.size()) return std::nullopt;
  const auto model = LoadDialog(session, dialog);
  if (!model) return std::nullopt;
  ui::ShownDialog view = ViewOf(session, *model);
  const std::u16string_view letters = kButtonSets[set];
  if (!Prepare(session, view, letters, text, IconName(kind, style))) return std::nullopt;
  // Bits 8 to 11 give the default button's position, and one past the set falls back to the first.
  // For example, "YNC" with 0x200 gives C, and "O" with 0x100 gives O.
  const std::size_t default_index = (style >> 8) & 0xF;
  view.default_button = IndexOfLetter(view, letters[default_index < letters.size() ? default_index : 0]);
  // Esc answers as a message box's close button would: Cancel, or the only OK.
  view.cancel_button = IndexOfLetter(view, letters.find(u'C') != std::u16string_view::npos ? u'C' : u'O');
  // With several buttons and none of them Cancel, Esc answers nothing (-1); a lone OK keeps Esc.
  if (letters.size() > 1 && letters.find(u'C') == std::u16string_view::npos) view.cancel_button = -1;

  const DialogEnd end = AnswerDialog(session, view);
  // An EndDialog event with an Error result answers with that value.
  if (end.kind == DialogEnd::Error) return end.error_answer;
  // A dialog that ended without a pressed button answers 0.
  if (end.pressed < 0) return 0;
  // A button whose events give no Error result still answers with its own meaning.
  return ButtonOfLetter(view.controls[static_cast<std::size_t>(end.pressed)].name)->id;
}

}  // namespace winhost::engine
