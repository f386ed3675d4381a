// The table of standard actions: name -> handler.  The actions that act on
// tables this engine does not install from yet fail when those tables hold
// rows, so that nothing is reported done that was not.
#include "common/text.h"
#include "engine/action_files.h"
#include "engine/action_publish.h"
#include "engine/action_reboot.h"
#include "engine/action_register.h"
#include "engine/action_shortcuts.h"
#include "engine/action_upgrade.h"
#include "engine/actions.h"
#include "engine/appsearch.h"
#include "engine/costing.h"
#include "engine/messages.h"
#include "engine/script.h"
#include "engine/sequence.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

// Serves actions with nothing to do here; where a row also names a table, RunStandardAction
// reaches this handler only after finding that table empty.
win::UINT NothingToDo(Session&) { return win::ERROR_SUCCESS; }

win::UINT InstallInitialize(Session& session) {
  // The flag marks the stretch in which deferred actions are written to the script instead of run;
  // InstallFinalize clears it.
  session.scripting = true;
  return win::ERROR_SUCCESS;
}

win::UINT InstallFinalize(Session& session) {
  session.scripting = false;
  // Pending registration records are written before the script runs; if writing them fails, that
  // code is returned and the script does not run at all.
  if (const win::UINT recorded = WritePendingRecords(session); recorded != win::ERROR_SUCCESS) return recorded;
  return RunScript(session);
}

win::UINT ExecuteAction(Session& session) {
  // On the execute side the sequence is already running, so only the user-interface side starts
  // the execute sequence here.
  if (session.Side() == LogSide::Server) return win::ERROR_SUCCESS;  // already executing
  return RunExecuteSequence(session);
}

// LaunchConditions: every condition must hold; the first that does not is
// shown with its description and ends the installation.
win::UINT LaunchConditions(Session& session) {
  // A package without a LaunchCondition table passes every launch check.
  if (!session.Pkg().HasTable("LaunchCondition")) return win::ERROR_SUCCESS;
  for (const msi::Record& row : session.Pkg().Select("SELECT `Condition`, `Description` FROM `LaunchCondition`")) {
    const ConditionOutcome outcome = EvaluateCondition(row.Text(1), session);
    // Rows are checked in the order Select returns them, and the first condition that is false or
    // does not parse stops the loop.
    if (outcome.result == ConditionResult::True) continue;
    // A condition that does not parse is only logged, not shown to the user, and fails the
    // installation just as a false one does.
    if (outcome.result == ConditionResult::Error) {
      session.Log().Line(u"The launch condition does not parse: " + outcome.error + u": " + row.Text(1));
      return win::ERROR_INSTALL_FAILURE;
    }
    msi::Record message(0);
    // The description is formatted with the session's properties before it goes out as an error
    // message in field 0 of the record.
    message.SetText(0, session.Format(row.Text(2)));
    ProcessMessage(session, static_cast<win::INSTALLMESSAGE>(win::INSTALLMESSAGE_ERROR | 0x10), message);
    return win::ERROR_INSTALL_FAILURE;
  }
  return win::ERROR_SUCCESS;
}

// Adding an action is adding a row.
constexpr StandardAction kStandardActions[] = {
    {u"AppSearch", &AppSearch},
    {u"CostInitialize", &CostInitialize},
    {u"FileCost", &NothingToDo},
    {u"CostFinalize", &CostFinalize},
    {u"InstallValidate", &NothingToDo},
    {u"InstallInitialize", &InstallInitialize},
    {u"InstallFinalize", &InstallFinalize},
    {u"InstallExecute", &NothingToDo},
    {u"LaunchConditions", &LaunchConditions},
    {u"ExecuteAction", &ExecuteAction},
    {u"ValidateProductID", &NothingToDo},
    {u"FindRelatedProducts", &FindRelatedProductsAction},
    {u"MigrateFeatureStates", &NothingToDo},
    {u"ResolveSource", &NothingToDo},
    {u"RemoveExistingProducts", &RemoveExistingProductsAction},
    {u"ProcessComponents", &ProcessComponentsAction},
    {u"RegisterUser", &RegisterUserAction},
    {u"RegisterProduct", &RegisterProductAction},
    {u"PublishFeatures", &PublishFeaturesAction},
    {u"PublishProduct", &RegisterProductAction},
    {u"UnpublishFeatures", &UnpublishFeaturesAction},
    {u"UnpublishProduct", &UnpublishProductAction},
    {u"InstallFiles", &InstallFilesAction},
    {u"RemoveFiles", &RemoveFilesAction},
    {u"CreateFolders", &CreateFoldersAction},
    {u"RemoveFolders", &RemoveFoldersAction},
    {u"InstallAdminPackage", &InstallAdminPackageAction},
    {u"DuplicateFiles", &NothingToDo, "DuplicateFile"},
    {u"MoveFiles", &NothingToDo, "MoveFile"},
    {u"WriteRegistryValues", &WriteRegistryValuesAction},
    {u"RemoveRegistryValues", &RemoveRegistryValuesAction},
    {u"CreateShortcuts", &CreateShortcutsAction},
    {u"RemoveShortcuts", &RemoveShortcutsAction},
    {u"InstallServices", &NothingToDo, "ServiceInstall"},
    {u"StartServices", &NothingToDo, "ServiceControl"},
    {u"StopServices", &NothingToDo, "ServiceControl"},
    {u"ScheduleReboot", &ScheduleRebootAction},
    {u"ForceReboot", &ForceRebootAction},
};

bool TableHasRows(Session& session, const char* table) {
  if (!session.Pkg().HasTable(table)) return false;
  // A missing table counts as having no rows; otherwise the whole table is selected only to learn
  // whether any row comes back.
  return !session.Pkg().Select(std::string("SELECT * FROM `") + table + "`").empty();
}

}  // namespace

const StandardAction* FindStandardAction(std::u16string_view name) {
  // A linear, exact-match search; an unknown name returns null for the caller to handle.
  for (const StandardAction& action : kStandardActions)
    if (action.name == name) return &action;
  return nullptr;
}

win::UINT RunStandardAction(Session& session, const StandardAction& action) {
  // The check runs before the handler, so, for example, InstallServices fails with
  // ERROR_INSTALL_FAILURE when ServiceInstall has rows, instead of reporting success for work that
  // was not done.
  if (action.needs_empty && TableHasRows(session, action.needs_empty)) {
    session.Log().Line(u"Action " + std::u16string(action.name) + u" cannot be carried out: this installer does not "
                       u"install rows of the " + common::FromUtf8(action.needs_empty) + u" table yet.");
    return win::ERROR_INSTALL_FAILURE;
  }
  return action.handler(session);
}

}  // namespace winhost::engine
