// CreateShortcuts and RemoveShortcuts.  A shortcut on this machine is a
// small text file "<name>.lnk" in its folder naming what it starts:
//
//   [Shortcut]
//   Target=<path of the program or document>
//   Arguments=<arguments>
//   WorkingDirectory=<folder>
//   Description=<text>
//
// written and removed under the installation's transaction.
#pragma once

#include "win/types.h"

namespace winhost::engine {

class Session;

win::UINT CreateShortcutsAction(Session& session);
win::UINT RemoveShortcutsAction(Session& session);

}  // namespace winhost::engine
