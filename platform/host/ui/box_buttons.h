// The buttons of a message box style, shared by the scripted and the
// terminal box.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace winhost::ui {

struct BoxButton {
  win::INT id;        ///< IDOK, IDCANCEL, ...
  const char* answer;  ///< the word of WINHOST_ANSWERS and the transcript
  const char* label;   ///< shown on the terminal; its first letter is the key
};

/// The buttons of MB_OK ... MB_RETRYCANCEL in display order; empty for a
/// style the host does not know.
std::vector<BoxButton> ButtonsOfStyle(win::UINT style);
/// Index of the default button (MB_DEFBUTTON2/3), the first when out of range.
std::size_t DefaultButtonIndex(win::UINT style, std::size_t button_count);

/// Shows the box on the terminal and reads the answer; returns the index of
/// the chosen button.  Without a terminal it returns `default_index`.
std::size_t AskOnTerminal(const std::u16string& caption, const std::u16string& text, win::UINT style,
                          const std::vector<BoxButton>& buttons, std::size_t default_index);

}  // namespace winhost::ui
