// The folder of the user's "window station": state shared by every process
// of one user on one substitute machine, outside the project tree.
#pragma once

#include <string>

namespace winhost {

/// The user's private "atoms" object folder ($XDG_RUNTIME_DIR/winhost/atoms,
/// else /tmp/winhost-<uid>/atoms) plus a folder per machine root, so that
/// separate WINHOST_ROOTs (parallel tests) never share atoms.  Created when
/// missing; empty when it cannot be made or is not the user's own.
std::string StationFolder();

}  // namespace winhost
