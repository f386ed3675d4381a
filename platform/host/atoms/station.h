// The folder of the user's "window station": state shared by every process
// of one user on one substitute machine, outside the project tree.
#pragma once

#include <string>

namespace winhost {

/// $XDG_RUNTIME_DIR/winhost (else /tmp/winhost-<uid>) plus a folder per
/// machine root, so that separate WINHOST_ROOTs (parallel tests) never share
/// atoms.  Created (mode 0700) when missing; empty when it cannot be made.
std::string StationFolder();

}  // namespace winhost
