// Measuring a contender of a benchmark in a child process of its own, so
// that its peak resident memory is its own and not the benchmark's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  double seconds = 0;      ///< wall time
  double cpu_seconds = 0;  ///< user and system: what the work costs whatever else the machine runs
  long peak_kib = 0;       ///< peak resident memory
  int exit_code = -1;      ///< -1 when the child did not exit normally

  double PeakMib() const { return peak_kib / 1024.0; }
};

/// Runs `body` in a forked child, whose result is the exit code.
ChildRun RunInChild(const std::function<int()>& body);

/// Runs a program (argv[0] is its path) with its output thrown away and the
/// `env` entries ("NAME=value") added to its environment.
ChildRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

}  // namespace bench
