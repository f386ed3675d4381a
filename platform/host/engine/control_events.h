// The control events of a pressed button, carried out as the package's
// ControlEvent table says: SpawnDialog shows a modal dialog over the one in
// view, DoAction runs an action, EndDialog ends the dialog with a result.
// Modal dialogs are shown through the host's user interface (ui/dialogs.h):
// drawn at the terminal, or answered from the script.
#pragma once

#include <string_view>

#include "ui/shown_dialog.h"
#include "win/types.h"

namespace winhost::engine {

class Session;

/// How the events of a pressed button end its dialog.
struct DialogEnd {
  enum Kind { Stay, Return, Exit, Retry, Ignore, Error } kind = Stay;
  int error_answer = 0;  ///< Error: IDOK, IDCANCEL ... for ErrorOk, ErrorCancel ...
  int pressed = -1;      ///< AnswerDialog: the button pressed, an index into the view's controls
};

/// Shows `view` (a dialog of the package, as it looks now) until a button
/// is pressed, and runs that button's events.  A button whose events do not
/// end the dialog closes it all the same (Return), so nothing waits forever.
DialogEnd AnswerDialog(Session& client, const ui::ShownDialog& view);

/// Presses the Cancel button of `dialog` on the user-interface side; true
/// when the events end the installation (EndDialog Exit).  A dialog with
/// no cancel events is cancelled at once.
bool PressCancel(Session& client, std::u16string_view dialog);

/// Whether the Cancel control of `dialog` has events in the package.
bool HasCancelEvents(const Session& session, std::u16string_view dialog);

/// Whether `dialog` is modeless (its attributes lack the modal bit).
bool IsModeless(const Session& session, std::u16string_view dialog);

/// A modal dialog named by a sequence row: it takes its answer and runs the
/// events of the button pressed.  ERROR_INSTALL_USEREXIT when they end with
/// EndDialog Exit, else ERROR_SUCCESS.
win::UINT RunModalDialog(Session& client, std::u16string_view dialog);

}  // namespace winhost::engine
