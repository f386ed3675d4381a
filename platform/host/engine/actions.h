// Running one action by name: a standard action from the table of standard
// actions, a custom action from the CustomAction table, or a dialog.
#pragma once

#include <string_view>

#include "win/types.h"

namespace winhost::engine {

class Session;

/// Runs an action, with its start and end in the log.  Returns
/// ERROR_SUCCESS, ERROR_INSTALL_USEREXIT, ERROR_INSTALL_FAILURE,
/// ERROR_FUNCTION_NOT_CALLED or ERROR_NO_MORE_ITEMS.
win::UINT DoAction(Session& session, std::u16string_view action);

/// The log's "Return value" for an action result: 1 success, 2 cancelled,
/// 3 failed, 0 not called.
int LogReturnValue(win::UINT result);

using StandardActionHandler = win::UINT (*)(Session&);

/// A row of the table of standard actions.
struct StandardAction {
  std::u16string_view name;
  StandardActionHandler handler;
  const char* needs_empty = nullptr;  ///< a table whose rows this engine cannot install yet
};

/// The standard action of that name; null when it is none.
const StandardAction* FindStandardAction(std::u16string_view name);
/// Runs it; fails with the reason in the log when its table holds rows
/// this engine cannot act on.
win::UINT RunStandardAction(Session& session, const StandardAction& action);

}  // namespace winhost::engine
