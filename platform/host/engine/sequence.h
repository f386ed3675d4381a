// Sequence tables: the rows of InstallUISequence, InstallExecuteSequence (or
// any other) run in order of their numbers, each when its condition holds,
// then the end action of the outcome (-1 success, -2 user exit, -3 failure).
#pragma once

#include <string_view>

#include "win/types.h"

namespace winhost::engine {

class Session;

/// Runs a sequence table in the session.  ERROR_SUCCESS,
/// ERROR_INSTALL_USEREXIT or ERROR_INSTALL_FAILURE (also for a table that is
/// missing, has two rows with one number, or a condition that does not parse,
/// each with its reason in the log).  `dump_properties` ends the run with
/// the property dump of the session's side.
win::UINT RunSequence(Session& session, std::u16string_view table, bool dump_properties);

/// ExecuteAction: runs InstallExecuteSequence in a new execute-side session
/// on its own thread while the calling thread waits in the user interface.
win::UINT RunExecuteSequence(Session& client);

}  // namespace winhost::engine
