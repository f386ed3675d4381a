// Starting the trial helper and waiting for it: a pidfd wakes us the moment
// it ends (no polling delay), with a fallback for kernels without pidfds.
#include "msi/trial_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace winhost::msi {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTrialLimit = std::chrono::seconds(60);

std::string Helper() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&RunTrialProcess), &info) || !info.dli_fname) return {};
  const std::string library = info.dli_fname;
  const auto slash = library.rfind('/');
  return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) + "/winhost-msi-trial";
}

int Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

int KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  Reap(child);
  return -1;
}

// Waits on a pidfd; false when pidfds are not available here.
bool WaitOnPidfd(pid_t child, Clock::time_point deadline, int* status) {
  // Through syscall(): this C library's declaration of pidfd_open lacks C linkage.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) return false;
  pollfd ended{pidfd, POLLIN, 0};
  int ready = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ready = poll(&ended, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  close(pidfd);
  *status = ready > 0 ? Reap(child) : KillAndReap(child);
  return true;
}

int WaitByPolling(pid_t child, Clock::time_point deadline) {
  int status = 0;
  for (auto pause = std::chrono::microseconds(100);; pause = std::min(pause * 2, std::chrono::microseconds(20000))) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() > deadline) return KillAndReap(child);
    std::this_thread::sleep_for(pause);
  }
}

int WaitLimited(pid_t child) {
  const auto deadline = Clock::now() + kTrialLimit;
  int status = 0;
  if (WaitOnPidfd(child, deadline, &status)) return status;
  return WaitByPolling(child, deadline);
}

}  // namespace

bool RunTrialProcess(const std::string& path, bool edit) {
  const std::string helper = Helper();
  if (access(helper.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "winhost: %s is missing; databases are not opened without it\n", helper.c_str());
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The edit trial writes beside the file, where the real commit writes too.
  static std::atomic<unsigned> counter{0};
  const std::string scratch = path + ".trial-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const char* mode = edit ? "edit" : "read";
  char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(mode), const_cast<char*>(path.c_str()),
                        edit ? const_cast<char*>(scratch.c_str()) : nullptr, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const int status = WaitLimited(child);
  if (edit) unlink(scratch.c_str());  // whatever the helper left, even after a crash
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace winhost::msi
