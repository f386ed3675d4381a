// winhost hold-mutex NAME -- COMMAND...: owns the named mutex while COMMAND
// runs, then releases it and exits with COMMAND's exit code.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "tools/subcommand.h"
#include "win/kernel.h"

namespace winhost_tool {
namespace {

// The shell's code for a command that cannot be run. It is also used here when the mutex cannot be
// made or taken.
constexpr int kCannotRunExit = 127;

// command is the tool's argv from the command's name on, so it ends in the null pointer execvp
// needs. The result follows the shell convention: the child's exit code, or 128 plus the signal
// that killed it.
int RunAndWait(char** command) {
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "winhost hold-mutex: cannot start %s: %s\n", command[0], std::strerror(errno));
    return kCannotRunExit;
  }
  // In the child, execvp searches PATH and returns only on failure. _exit is used, not exit, so
  // the child does not flush the parent's copied stdio buffers or run its exit handlers.
  if (child == 0) {
    execvp(command[0], command);
    std::fprintf(stderr, "winhost hold-mutex: cannot run %s: %s\n", command[0], std::strerror(errno));
    _exit(kCannotRunExit);
  }
  // The terminal's interrupt reaches the command too; we stay to report.
  signal(SIGINT, SIG_IGN);
  int status = 0;
  // Retried on EINTR so that a signal arriving in the parent does not lose the child's status.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kCannotRunExit;
  }
  // A child killed by SIGTERM (15) gives 143.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int RunHoldMutex(int argc, char** argv) {
  // argv[0] is "hold-mutex", argv[1] is NAME, argv[2] must be "--", and argv[3] onward is the
  // command. argc below 4 means no command was given.
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: winhost hold-mutex NAME -- COMMAND...\n");
    return kUsageExit;
  }
  const std::u16string name = common::FromUtf8(argv[1]);
  // Initial ownership is asked for. When the mutex already exists, Win32 does not grant that
  // ownership and sets ERROR_ALREADY_EXISTS, which is why the wait below is needed.
  win::HANDLE mutex = win::CreateMutexW(nullptr, win::TRUE, name.c_str());
  if (!mutex) {
    std::fprintf(stderr, "winhost hold-mutex: cannot create the mutex %s (error %u)\n", argv[1],
                 static_cast<unsigned>(win::GetLastError()));
    return kCannotRunExit;
  }
  // Somebody else had it open: wait until they let go of it.
  if (win::GetLastError() == win::ERROR_ALREADY_EXISTS && win::WaitForSingleObject(mutex, win::INFINITE) == win::WAIT_FAILED) {
    // Only WAIT_FAILED ends up here. Any other wait result, an abandoned owner included, goes on
    // with the mutex owned.
    std::fprintf(stderr, "winhost hold-mutex: cannot take the mutex %s\n", argv[1]);
    win::CloseHandle(mutex);
    return kCannotRunExit;
  }
  // The mutex stays owned for the child's whole run and is released only after waitpid has
  // returned.
  const int exit_code = RunAndWait(argv + 3);
  win::ReleaseMutex(mutex);
  win::CloseHandle(mutex);
  return exit_code;
}

constexpr char kHelp[] =
    "Creates the named mutex NAME (or waits until whoever owns it lets it go),\n"
    "owns it while COMMAND runs, then releases it.  Other programs of this user\n"
    "see it as held meanwhile, as a running setup's lock.\n"
    "\n"
    "exit status:\n"
    "  COMMAND's own exit status, or 128 + the signal that ended it\n"
    "  127  the mutex cannot be made or taken, or COMMAND cannot be run\n"
    "  2    the command line is wrong\n";

const Registration kHoldMutex{{"hold-mutex", "winhost hold-mutex NAME -- COMMAND...",
                               "hold a named mutex while a command runs", kHelp, &RunHoldMutex}};

}  // namespace
}  // namespace winhost_tool
