// The installer's user-interface handler: what the engine hands to whatever
// shows the installation.  At the basic level that is message boxes and a
// progress line; at the reduced and full levels the package's own dialogs.
// Every method may be called from the execute thread while the
// user-interface thread waits in WaitForExecution.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win/errors.h"
#include "win/msi.h"
#include "win/user.h"

namespace winhost::engine {

class Session;
struct InstallRun;

/// The progress bar as the engine keeps it.
struct ProgressInfo {
  std::u16string action;  ///< the action running now
  std::u16string text;    ///< its latest action data, else its description
  int percent = 0;        ///< 0..100
  bool script = false;    ///< the installer is writing its script, not carrying it out
};

class UserInterfaceHandler {
 public:
  virtual ~UserInterfaceHandler() = default;

  /// An error, warning, user or fatal message with its MB_ style bits
  /// (buttons, icon, default button) and the caption the package gives its
  /// messages, sent by `sender`; returns the button pressed (IDOK ...), 0
  /// when nothing was shown.
  virtual int ShowMessage(Session& sender, win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text,
                          std::u16string_view caption) = 0;
  /// An action started; IDCANCEL asks to stop the installation.
  virtual int ActionStarted(std::u16string_view action, std::u16string_view description) { return win::IDOK; }
  virtual int ActionData(std::u16string_view text) { return win::IDOK; }
  /// The bar moved; IDCANCEL asks to stop the installation.
  virtual int Progress(const ProgressInfo& progress) { return win::IDOK; }
  /// The Cancel button shown or hidden.
  virtual void ShowCancelButton(bool shown) {}
  /// A dialog named by a sequence row of `session`; returns the result of
  /// the dialog as an action result (ERROR_SUCCESS, ERROR_INSTALL_USEREXIT
  /// ...), or ERROR_FUNCTION_NOT_CALLED when this handler draws no dialogs.
  virtual win::UINT ShowDialog(Session& session, std::u16string_view dialog) { return win::ERROR_FUNCTION_NOT_CALLED; }
  /// Called on the user-interface thread while the execute sequence runs on
  /// its own thread; returns when `finished` says so, calling
  /// `wait_a_little` in between (the engine carries out a pressed Cancel
  /// there).  A handler with a live window keeps it responsive here.
  virtual void WaitForExecution(const std::function<bool()>& finished, const std::function<void()>& wait_a_little) {
    while (!finished()) wait_a_little();
  }
};

/// The basic level: message boxes for messages, and a sampled progress line
/// for the bar (in the transcript, and on standard error at a terminal).
/// The scripted "cancel@N" answer presses Cancel once the bar reaches N %.
std::unique_ptr<UserInterfaceHandler> MakeBasicUserInterface();

/// The reduced and full levels: the package's dialogs (ui/dialogs.h), the
/// modeless one following the installation through its EventMapping rows,
/// messages in the package's error dialog, the progress rows of the
/// transcript, and Esc or c at the terminal (or "cancel@N") pressing the
/// progress dialog's Cancel button.  `level` carries the hide-Cancel flag.
std::unique_ptr<UserInterfaceHandler> MakeFullUserInterface(InstallRun& run, win::INSTALLUILEVEL level);

/// A message as a plain message box (MessageBoxW), its icon chosen by the
/// kind when the style names none.
int ShowMessageBox(win::INSTALLMESSAGE kind, unsigned style, std::u16string_view text, std::u16string_view caption);

}  // namespace winhost::engine
