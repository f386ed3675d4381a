// The Cancel button of the dialog in view, carried out as the package's
// ControlEvent table says: a SpawnDialog opens the confirmation dialog, whose
// pressed button runs its own events (DoAction, EndDialog).  Until dialogs
// are drawn, the confirmation dialog takes its answer from the script
// (WINHOST_ANSWERS), or its default button.
#pragma once

#include <string_view>

#include "win/types.h"

namespace winhost::engine {

class Session;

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
