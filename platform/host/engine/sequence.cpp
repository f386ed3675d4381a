// Running sequence tables.
#include "engine/sequence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/text.h"
#include "engine/actions.h"
#include "engine/control_events.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

struct SequenceRow {
  std::u16string action;
  std::u16string condition;
  int number = 0;
};

bool LoadRows(Session& session, const std::string& table, std::vector<SequenceRow>& rows) {
  InstallLog& log = session.Log();
  if (!session.Pkg().HasTable(table)) {
    log.Line(u"The package has no " + common::FromUtf8(table) + u" table.");
    return false;
  }
  win::UINT error = win::ERROR_SUCCESS;
  const auto records =
      session.Pkg().Select("SELECT `Action`, `Condition`, `Sequence` FROM `" + table + "`", nullptr, &error);
  if (error != win::ERROR_SUCCESS) {
    log.Line(u"The " + common::FromUtf8(table) + u" table cannot be read (error " + common::ToDecimal(error) + u").");
    return false;
  }
  for (const msi::Record& record : records) {
    if (record.IsNull(3)) continue;  // a row without a number never runs
    rows.push_back({record.Text(1), record.Text(2), record.Integer(3)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].number == rows[i - 1].number && rows[i].number > 0) {
      log.Line(u"Actions " + rows[i - 1].action + u" and " + rows[i].action + u" share sequence number " +
               common::ToDecimal(rows[i].number) + u" in the " + common::FromUtf8(table) + u" table.");
      return false;
    }
  }
  return true;
}

// One row: its condition, then the action.  `stop` is set when the sequence
// ends here (failure, cancel, or an action asking to skip the rest).
win::UINT RunRow(Session& session, const SequenceRow& row, bool& stop) {
  const ConditionOutcome outcome = EvaluateCondition(row.condition, session);
  if (outcome.result == ConditionResult::Error) {
    session.Log().Line(u"The condition of action " + row.action + u" does not parse: " + outcome.error + u": " +
                       row.condition);
    stop = true;
    return win::ERROR_INSTALL_FAILURE;
  }
  if (outcome.result == ConditionResult::False) {
    session.Log().EngineLine(session.Side(), u"Skipping action: " + row.action + u" (condition is false)");
    return win::ERROR_SUCCESS;
  }
  const win::UINT result = DoAction(session, row.action);
  if (result == win::ERROR_NO_MORE_ITEMS) {
    stop = true;
    return win::ERROR_SUCCESS;
  }
  if (result == win::ERROR_FUNCTION_NOT_CALLED) return win::ERROR_SUCCESS;
  if (result != win::ERROR_SUCCESS) stop = true;
  return result;
}

int EndRowFor(win::UINT result) {
  if (result == win::ERROR_SUCCESS) return -1;
  return result == win::ERROR_INSTALL_USEREXIT ? -2 : -3;
}

void DumpProperties(Session& session) {
  for (const auto& [name, value] : session.Props().All())
    session.Log().Property(session.Side(), name, session.ForLog(name, value));
}

// On the user-interface thread, while the execute sequence runs: the events
// of a Cancel pressed in the progress dialog.
void HandleCancelPressed(Session& client) {
  InstallRun& run = client.Run();
  if (!run.cancel_pressed.exchange(false)) return;
  std::u16string dialog;
  {
    std::lock_guard guard(run.dialog_lock);
    dialog = run.modeless_dialog;
  }
  if (PressCancel(client, dialog) && !run.cancel_requested.exchange(true))
    client.Log().EngineLine(client.Side(), u"The user cancelled the installation.");
}

}  // namespace

win::UINT RunSequence(Session& session, std::u16string_view table, bool dump_properties) {
  std::vector<SequenceRow> rows;
  win::UINT result = win::ERROR_SUCCESS;
  if (!LoadRows(session, common::ToUtf8(table), rows)) result = win::ERROR_INSTALL_FAILURE;
  for (const SequenceRow& row : rows) {
    if (result != win::ERROR_SUCCESS || row.number <= 0) continue;
    if (session.Run().cancel_requested) {
      result = win::ERROR_INSTALL_USEREXIT;
      break;
    }
    bool stop = false;
    result = RunRow(session, row, stop);
    if (result == win::ERROR_SUCCESS && session.Run().cancel_requested) result = win::ERROR_INSTALL_USEREXIT;
    if (stop || result != win::ERROR_SUCCESS) break;
  }
  // An action that fails because the user cancelled it (a download stopped
  // by Cancel) ends the installation as cancelled, not as failed.
  if (result != win::ERROR_SUCCESS && session.Run().cancel_requested) result = win::ERROR_INSTALL_USEREXIT;
  if (result != win::ERROR_SUCCESS && result != win::ERROR_INSTALL_USEREXIT) result = win::ERROR_INSTALL_FAILURE;
  const int end_row = EndRowFor(result);
  for (const SequenceRow& row : rows)
    if (row.number == end_row) DoAction(session, row.action);
  if (dump_properties) DumpProperties(session);
  return result;
}

win::UINT RunExecuteSequence(Session& client) {
  auto server = std::make_shared<Session>(client.RunPointer(), LogSide::Server);
  // The execute side starts from the package's own properties and takes the
  // public ones the user-interface side holds now.
  server->Props() = client.Run().initial;
  for (const auto& [name, value] : client.Props().All())
    if (IsPublicProperty(name)) server->Props().Set(name, value);

  std::atomic<bool> finished{false};
  win::UINT result = win::ERROR_INSTALL_FAILURE;
  std::thread worker([&] {
    try {
      result = RunSequence(*server, server->Run().execute_sequence, true);
    } catch (const std::exception& failure) {
      // Out of memory and the like end the installation, not the process.
      server->Log().Line(u"The execute sequence stopped: " + common::FromUtf8(failure.what()));
      result = win::ERROR_INSTALL_FAILURE;
    }
    finished = true;
  });
  const auto done = [&] { return finished.load(); };
  const auto pause = [&] {
    HandleCancelPressed(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  if (UserInterfaceHandler* ui = client.Run().ui.get())
    ui->WaitForExecution(done, pause);
  worker.join();
  return result;
}

}  // namespace winhost::engine
