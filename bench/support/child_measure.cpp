/*
 * Runs each measured contender in a forked child and reaps it with wait4, which also returns that
 * child's resource usage. Wall time is taken from steady_clock around fork and reap. CPU time is
 * user plus system time, and peak memory is ru_maxrss. RunProgram builds on RunInChild: the child
 * redirects output and execs the program, so the figures are the program's own.
 */
#include "bench/support/child_measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

ChildRun RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);  // or the child would print the parent's buffers again
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // _exit skips the atexit handlers and stdio flushing that the child copied from the parent.
  if (child == 0) _exit(body());
  int status = 0;
  rusage usage{};
  ChildRun run;
  // On a failed fork or wait, the default run comes back, with exit_code -1.
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is in kilobytes on Linux.
  run.peak_kib = usage.ru_maxrss;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ChildRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  return RunInChild([&] {
    // putenv keeps the pointers themselves; the strings live until execv replaces the process.
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv returns only on failure, which gives exit code 127.
    execv(args[0], args.data());
    return 127;
  });
}

}  // namespace bench
