// A dialog laid out for a terminal: a framed box with the title in its top
// edge, the pictures and icons by name and size, the text controls in their
// order, the progress bars, and the buttons in the bottom row.
#pragma once

#include <string>
#include <vector>

#include "ui/shown_dialog.h"

namespace winhost::ui {

/// The box's lines (UTF-8), each narrower than `columns`; no more than fit
/// in `rows` less two (for the key line and the cursor), but never fewer
/// than the frame and the buttons.  The number of lines depends only on
/// the dialog's controls and texts, so that a dialog whose bar moves keeps
/// its lines.
std::vector<std::string> DialogBox(const ShownDialog& dialog, int columns, int rows);

/// The line below the box that says which keys answer it; `live` for the
/// progress dialog, whose only key presses its Cancel button.
std::string KeyLine(const ShownDialog& dialog, bool live);

}  // namespace winhost::ui
