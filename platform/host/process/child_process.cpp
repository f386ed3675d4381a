// Child processes: spawning, waiting with a time limit and exit codes.
#include "process/child_process.h"

#include <errno.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <thread>

#include "win/kernel.h"

extern char** environ;

namespace winhost {
namespace {

// A pidfd lets Wait sleep in poll until the child ends; -1, when the call is missing or fails,
// makes Wait fall back to short timed sleeps.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

win::DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<win::DWORD>(WEXITSTATUS(status));
  // A child killed by a signal reports 128 plus the signal number, so signal 9 gives 137; a status
  // that is neither exited nor signaled gives 1.
  if (WIFSIGNALED(status)) return static_cast<win::DWORD>(128 + WTERMSIG(status));
  return 1;
}

std::uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

ChildProcess::~ChildProcess() {
  if (pidfd_ >= 0) close(pidfd_);
  std::lock_guard guard(lock_);
  // An exit code means the child was already reaped, so nothing is left to collect.
  if (exit_code_) return;
  // The last handle is gone while the child still runs: reap it in the
  // background so that it leaves no zombie behind.
  const pid_t pid = pid_;
  // The thread captures the pid by value because this object is gone by the time waitpid returns.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Callers hold lock_. Once exit_code_ is set it sticks and waitpid is not called again for this
// pid.
bool ChildProcess::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    exit_code_ = ExitCodeOf(status);
    return true;
  }
  if (got < 0) {
    exit_code_ = 1;  // reaped elsewhere: it has ended, its code is lost
    return true;
  }
  return false;
}

win::DWORD ChildProcess::Wait(win::DWORD milliseconds) {
  // The deadline is compared only for a finite wait. With 0 the first Reap does not block and the
  // deadline is already reached, so a running child gives WAIT_TIMEOUT at once.
  const std::uint64_t deadline = NowMs() + milliseconds;
  for (;;) {
    {
      std::lock_guard guard(lock_);
      // Reap blocks only for INFINITE without a pidfd; otherwise it uses WNOHANG and the sleeping
      // happens below, with the lock released.
      if (Reap(milliseconds == win::INFINITE && pidfd_ < 0)) return win::WAIT_OBJECT_0;
    }
    const std::uint64_t now = NowMs();
    if (milliseconds != win::INFINITE && now >= deadline) return win::WAIT_TIMEOUT;
    // Each sleep lasts at most a second, so a 2500 ms wait sleeps 1000, 1000, then 500 between
    // checks.
    const int slice = milliseconds == win::INFINITE ? 1000 : static_cast<int>(std::min<std::uint64_t>(deadline - now, 1000));
    if (pidfd_ >= 0) {
      pollfd ready{pidfd_, POLLIN, 0};
      poll(&ready, 1, slice);
    } else {
      usleep(static_cast<useconds_t>(std::min(slice, 20)) * 1000);
    }
  }
}

std::optional<win::DWORD> ChildProcess::ExitCode() {
  std::lock_guard guard(lock_);
  Reap(false);
  return exit_code_;
}

pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& folder) {
  std::vector<char*> args;
  // The pointers borrow argv's buffers, which stay alive through the posix_spawn call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  // posix_spawn does no PATH search, so args[0] must already be a path; it returns its error code
  // instead of setting errno, hence errno is set by hand below.
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

}  // namespace winhost

namespace win {

BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
  const auto child = winhost::FindKernelObjectOf<winhost::ChildProcess>(process);
  if (!child || !exit_code) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A child that has not ended yet reports this value instead of an exit code.
  constexpr DWORD kStillActive = 259;
  *exit_code = child->ExitCode().value_or(kStillActive);
  return TRUE;
}

}  // namespace win
