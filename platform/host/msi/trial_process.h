// Running winhost-msi-trial (beside libwinhost.so) on one file, in a
// process of its own, with a time limit.
#pragma once

#include <string>

namespace winhost::msi {

/// True when the helper read (and, for `edit`, wrote out) the whole
/// database at `host_path` and exited with 0 within the time limit.  A
/// helper that crashes, fails or overruns gives false.
bool RunTrialProcess(const std::string& host_path, bool edit);

}  // namespace winhost::msi
