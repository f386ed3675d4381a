// The installer's dialogs on the host: a modal dialog waits for its answer,
// the modeless one (the progress dialog) stays up and follows the
// installation.  In tty mode they are drawn on the terminal; in script mode,
// and at a terminal nobody can answer, modal dialogs take the next item of
// WINHOST_ANSWERS or their default button.  Every dialog shown is written to
// the transcript (WINHOST_TRANSCRIPT) in both modes.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/shown_dialog.h"

namespace winhost::ui {

/// Whether dialogs take their answers from WINHOST_ANSWERS: in script mode,
/// and in tty mode when nobody can answer at the terminal.
bool AnswersComeFromScript();

/// Shows a modal dialog until a button is pressed; returns its index in
/// `dialog.controls`, -1 when the dialog has no button that can be pressed.
int AskDialog(const ShownDialog& dialog);

/// The dialog's transcript row; `answer` null for a modeless dialog.
std::string DialogRow(const ShownDialog& dialog, const std::string* answer);

/// The modeless dialog in view.  One at a time: a second one replaces the
/// first on the terminal.
class LiveDialog {
 public:
  explicit LiveDialog(ShownDialog dialog);
  ~LiveDialog();
  LiveDialog(const LiveDialog&) = delete;
  LiveDialog& operator=(const LiveDialog&) = delete;

  /// Changes what the dialog shows; the terminal is redrawn in place, a few
  /// times a second at most.  Safe from any thread.
  void Change(const std::function<void(ShownDialog&)>& edit);
  /// A copy of what it shows now.
  ShownDialog Now() const;
  /// Waits up to `timeout_ms` for Esc or c at the terminal; true when one
  /// pressed the dialog's Cancel button (shown and enabled).  Without a
  /// terminal it only waits.
  bool WaitForCancelKey(int timeout_ms);
  /// Draws the last state and leaves the box on the screen.
  void Close();

  /// Caller holds the terminal's lock: draws the whole box afresh below
  /// whatever the terminal shows (after a modal dialog was drawn over it).
  void DrawAgain();

 private:
  using Clock = std::chrono::steady_clock;
  void DrawChanges(bool force);  // caller holds the terminal's lock
  void DrawWhole();

  mutable std::mutex state_lock_;
  ShownDialog dialog_;
  bool changed_ = false;
  bool drawn_ = false;  ///< on the terminal: the box is on screen
  bool closed_ = false;
  int drawn_columns_ = 0;
  std::vector<std::string> drawn_lines_;
  Clock::time_point last_draw_{};
};

}  // namespace winhost::ui
