// Action dispatch: standard action, custom action or dialog, in that order.
#include "engine/actions.h"

#include "common/text.h"
#include "engine/control_events.h"
#include "engine/custom_action.h"
#include "engine/messages.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

// A package without a CustomAction table, or without a row of that name, gives nullopt so DoAction
// goes on to dialogs.
std::optional<CustomActionRow> FindCustomAction(const Session& session, std::u16string_view action) {
  if (!session.Pkg().HasTable("CustomAction")) return std::nullopt;
  const auto row =
      session.Pkg().SelectOne("SELECT `Action`, `Type`, `Source`, `Target` FROM `CustomAction` WHERE `Action` = ?", action);
  if (!row) return std::nullopt;
  return CustomActionRow{row->Text(1), row->Integer(2), row->Text(3), row->Text(4)};
}

// The announcement uses the ActionText description and template when the package has them, and
// empty text otherwise.
win::UINT RunStandard(Session& session, const StandardAction& action) {
  const auto text = session.Pkg().ActionTextOf(action.name);
  AnnounceAction(session, action.name, text ? text->description : u"", text ? text->message_template : u"");
  return RunStandardAction(session, action);
}

// A dialog row: the user interface shows it if it can; otherwise a modal
// dialog takes its answer as control_events.cpp says.  A modeless one (the
// progress dialog) is remembered for its Cancel button.
win::UINT RunDialog(Session& session, std::u16string_view dialog) {
  InstallRun& run = session.Run();
  UserInterfaceHandler* ui = run.ui.get();
  // With no user interface at this level the dialog is skipped and reported as not called, which
  // callers can tell from a failure.
  if (!ui) {
    session.Log().EngineLine(session.Side(), u"Dialog " + std::u16string(dialog) + u" is not shown at this user interface level.");
    return win::ERROR_FUNCTION_NOT_CALLED;
  }
  const bool modeless = IsModeless(session, dialog);
  // The modeless dialog is recorded under the lock before it is shown, so its Cancel events are
  // known while it is up.
  if (modeless) {
    std::lock_guard guard(run.dialog_lock);
    run.modeless_dialog = dialog;
    run.cancel_through_dialog = HasCancelEvents(session, dialog);
  }
  const win::UINT shown = ui->ShowDialog(session, dialog);
  // A result other than ERROR_FUNCTION_NOT_CALLED means the interface handled the dialog itself;
  // otherwise a modeless dialog just succeeds and a modal one gets its answer from RunModalDialog.
  if (shown != win::ERROR_FUNCTION_NOT_CALLED) return shown;
  return modeless ? win::ERROR_SUCCESS : RunModalDialog(session, dialog);
}

}  // namespace

// ERROR_NO_MORE_ITEMS counts as success, and ERROR_INSTALL_SUSPEND is logged as 4; every other
// error is 3.
int LogReturnValue(win::UINT result) {
  switch (result) {
    case win::ERROR_SUCCESS:
    case win::ERROR_NO_MORE_ITEMS: return 1;
    case win::ERROR_INSTALL_USEREXIT: return 2;
    case win::ERROR_FUNCTION_NOT_CALLED: return 0;
    case win::ERROR_INSTALL_SUSPEND: return 4;
    default: return 3;
  }
}

win::UINT DoAction(Session& session, std::u16string_view action) {
  const std::u16string name(action);
  InstallLog& log = session.Log();
  // A standard action wins over a custom action of the same name; only these two kinds get start
  // and end lines, a dialog does not.
  if (const StandardAction* standard = FindStandardAction(action)) {
    log.EngineLine(session.Side(), u"Doing action: " + name);
    log.ActionStart(name);
    const win::UINT result = RunStandard(session, *standard);
    log.ActionEnded(name, LogReturnValue(result));
    return result;
  }
  if (const auto row = FindCustomAction(session, action)) {
    log.EngineLine(session.Side(), u"Doing action: " + name);
    log.ActionStart(name);
    const auto text = session.Pkg().ActionTextOf(action);
    AnnounceAction(session, action, text ? text->description : u"", text ? text->message_template : u"");
    const win::UINT result = RunCustomAction(session, *row);
    log.ActionEnded(name, LogReturnValue(result));
    return result;
  }
  if (session.Pkg().IsDialog(action)) return RunDialog(session, action);
  // An unknown name fails the action with one engine line and one plain log line.
  log.EngineLine(session.Side(), u"Action " + name + u" was not found.");
  log.Line(u"Action " + name + u" is neither a standard action, nor a custom action, nor a dialog of this package.");
  return win::ERROR_INSTALL_FAILURE;
}

}  // namespace winhost::engine
