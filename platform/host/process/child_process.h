// A started child process as a kernel object: waiting on its handle waits
// for the child, and its exit code can be read once it has ended.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/kernel_object.h"
#include "win/types.h"

namespace winhost {

class ChildProcess : public KernelObject {
 public:
  explicit ChildProcess(pid_t pid);
  ~ChildProcess() override;

  /// WAIT_OBJECT_0 once the child has ended, WAIT_TIMEOUT before.
  win::DWORD Wait(win::DWORD milliseconds) override;
  /// The exit code once ended (128 + signal for a killed child).
  std::optional<win::DWORD> ExitCode();
  pid_t pid() const { return pid_; }

 private:
  bool Reap(bool block);

  pid_t pid_;
  int pidfd_ = -1;
  std::mutex lock_;
  std::optional<win::DWORD> exit_code_;
};

/// Starts `argv` (argv[0] a path) in `folder` (empty = the current one) with
/// the caller's environment.  Returns the pid, or -1 with errno set.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& folder);

}  // namespace winhost
