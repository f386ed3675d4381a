// Text as a dialog shows it: formatted with the session's properties, without
// its text-style switches ({\Style}, {&Style}), with a single & taken as the
// mark of the next letter (the key of a button) unless the control keeps
// ampersands, and cut to a length a dialog can show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winhost::engine {

class Session;

/// The longest text a dialog shows, in UTF-16 units; a longer one is cut
/// and ends in "...".
constexpr std::size_t kMaxShownText = 4096;

struct ShownText {
  std::u16string text;
  char16_t mnemonic = 0;  ///< the marked letter, 0 for none
  std::vector<std::u16string> styles;  ///< the text styles it switches to
};

/// A control's or a dialog's text from the tables: formatted, then as shown.
ShownText ShowTableText(const Session& session, std::u16string_view text, bool keep_ampersands);

/// A text the engine puts into a control (a message, an action's text): its
/// style switches and its length are dealt with, its ampersands are kept.
std::u16string ShowMessageText(std::u16string_view text);

/// `text` without its style switches, whose names go to `styles` when given.
std::u16string WithoutStyleSwitches(std::u16string_view text, std::vector<std::u16string>* styles = nullptr);

/// `text` with "&&" as "&" and a single "&" dropped; the letter after the
/// first single one goes to `mnemonic` when given.
std::u16string WithoutMnemonicMarks(std::u16string_view text, char16_t* mnemonic = nullptr);

/// `text` cut to kMaxShownText units (never inside a surrogate pair).
std::u16string CutForDisplay(std::u16string text);

}  // namespace winhost::engine
