// What a dialog of the package shows now, as the host's user interface
// draws it: the title and the controls' texts formatted with the session's
// properties, the buttons with their keys and answer words, the pictures and
// icons by name and size.  What the package names but does not hold (a text
// style, a bitmap) is logged; the rest is still shown.
#pragma once

#include "engine/dialog_model.h"
#include "ui/shown_dialog.h"

namespace winhost::engine {

ui::ShownDialog ViewOf(const Session& session, const DialogModel& model);

/// The answer word of a button: its name in lower case ("yes" for Yes).
std::string AnswerWordOf(std::u16string_view button);

}  // namespace winhost::engine
