// CMsiCustomAction: the per-call context of an action over the installer
// session.  Holds no OS code.
#pragma once

#include <string_view>

#include "custom_actions/owned_text.h"
#include "win/errors.h"
#include "win/msi.h"

namespace custom_actions {

/// Built on the stack at the start of an action and destroyed at its end.
/// Holds the session handle (not owned: the installer closes it).
class CMsiCustomAction {
 public:
  explicit CMsiCustomAction(win::MSIHANDLE session) : session_(session) {}
  virtual ~CMsiCustomAction() = default;
  CMsiCustomAction(const CMsiCustomAction&) = delete;
  CMsiCustomAction& operator=(const CMsiCustomAction&) = delete;

  win::MSIHANDLE Session() const { return session_; }

  /// Neither rolling back nor committing.
  bool IsNormalRun() const;
  /// Running from the installation script (a deferred action).
  bool IsScheduled() const;

  /// An installer property; an unset one reads as empty.  Absent only when
  /// the installer could not be asked.
  OwnedText GetProperty(std::u16string_view name) const;
  /// The property "CustomActionData".
  OwnedText GetCustomActionData() const;
  /// Sets a property; a null or empty value removes it.  True on success.
  bool SetProperty(std::u16string_view name, const char16_t* value) const;

  /// True in a scheduled action, else when "MsiLogFileLocation" is set.
  bool IsLogging() const;
  /// A line for the installer log only.
  void LogInfo(std::u16string_view text) const;
  /// Announces an action; the template's one "%s" is replaced by `insert`,
  /// a template without "%s" is the description as it stands.
  void ActionStart(std::u16string_view action, std::u16string_view description_template,
                   std::u16string_view insert) const;
  /// Announces an action with a finished description, taken as it stands.
  void ActionStart(std::u16string_view action, std::u16string_view description) const;
  /// One line of progress text (none when absent), then, outside scheduled
  /// actions, `ticks` progress ticks when non-zero.
  void ActionData(const OwnedText& text, int ticks) const;
  /// Resets the progress bar to `total` ticks.
  void ProgressReset(int total) const;
  /// Advances the progress bar by `ticks`.
  void ProgressTick(int ticks) const;
  void ShowCancelButton(bool show) const;
  /// Shows the text as an error (error icon, OK); the installer's answer,
  /// -1 when no record could be made.
  int ReportError(std::u16string_view text) const;

 private:
  win::MSIHANDLE session_;
};

}  // namespace custom_actions
