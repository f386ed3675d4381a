// Running the installation script.
#include "engine/script.h"

#include "engine/custom_action.h"
#include "engine/session.h"

namespace winhost::engine {

void Script::Add(ScriptEntry entry) {
  std::lock_guard guard(lock_);
  entries_.push_back(std::move(entry));
}

// std::exchange empties entries_ under the lock, so a second RunScript finds nothing and entries
// added later start a new script.
std::vector<ScriptEntry> Script::Take() {
  std::lock_guard guard(lock_);
  return std::exchange(entries_, {});
}

bool Script::Empty() const {
  std::lock_guard guard(lock_);
  return entries_.empty();
}

namespace {

// rollback points into the entries vector of RunScript, which outlives this call.
void RunRollback(Session& session, const std::vector<const ScriptEntry*>& rollback) {
  session.Log().EngineLine(session.Side(), u"Rolling back the installation script.");
  for (auto it = rollback.rbegin(); it != rollback.rend(); ++it) {
    // A failing rollback action cannot undo more; the rest still run.
    RunScriptEntry(session, **it);
  }
}

}  // namespace

win::UINT RunScript(Session& session) {
  // The entries are taken, not copied, so the script runs once even if RunScript is called again.
  const std::vector<ScriptEntry> entries = session.script.Take();
  std::vector<const ScriptEntry*> rollback;
  std::vector<const ScriptEntry*> commit;
  for (const ScriptEntry& entry : entries) {
    // Rollback and commit entries are only collected here, in written order; since collection
    // stops at a failure, only rollback entries written before the failing action run.
    if (entry.kind == ScriptKind::Rollback) {
      rollback.push_back(&entry);
      continue;
    }
    if (entry.kind == ScriptKind::Commit) {
      commit.push_back(&entry);
      continue;
    }
    win::UINT result = RunScriptEntry(session, entry);
    // A cancel noticed after a successful entry counts as user exit and triggers rollback.
    if (result == win::ERROR_SUCCESS && session.Run().cancel_requested) result = win::ERROR_INSTALL_USEREXIT;
    if (result != win::ERROR_SUCCESS) {
      RunRollback(session, rollback);
      // A user exit passes through; any other failure code is reported as ERROR_INSTALL_FAILURE.
      return result == win::ERROR_INSTALL_USEREXIT ? result : win::ERROR_INSTALL_FAILURE;
    }
  }
  // Results of commit entries are ignored, and success is returned either way.
  for (const ScriptEntry* entry : commit) RunScriptEntry(session, *entry);
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
