// The installation script: deferred custom actions written while the
// execute sequence runs between InstallInitialize and InstallFinalize, and
// run by InstallFinalize, with rollback actions run in reverse when an
// action of the script fails, and commit actions run when all succeeded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "win/types.h"

namespace winhost::engine {

class Session;

enum class ScriptKind { Deferred, Rollback, Commit };

struct ScriptEntry {
  ScriptKind kind = ScriptKind::Deferred;
  std::u16string action;
  int type = 0;
  std::u16string source;             ///< as the CustomAction row gives it
  std::u16string target;             ///< formatted when written, for programs and texts
  std::u16string custom_action_data; ///< the property named after the action, when written
  std::u16string program;            ///< the resolved program or folder of program actions
};

class Script {
 public:
  void Add(ScriptEntry entry);
  std::vector<ScriptEntry> Take();
  bool Empty() const;

 private:
  mutable std::mutex lock_;
  std::vector<ScriptEntry> entries_;
};

/// Runs the script of a session: ERROR_SUCCESS, ERROR_INSTALL_USEREXIT or
/// ERROR_INSTALL_FAILURE.  Rollback entries written before a failing action
/// run newest first; commit entries run when everything succeeded.
win::UINT RunScript(Session& session);

}  // namespace winhost::engine
