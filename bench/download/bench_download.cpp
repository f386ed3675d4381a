// Download speed and memory of the URL download service against curl, in the
// same run, from the same server:
//
//   build/bench/bench_download [MiB] [rounds]
//
// Each contender is a program run in a child process; its wall time and peak
// resident memory (wait4) are taken.  The best of `rounds` runs counts, so a
// busy moment of the shared machine does not decide.  Targets: ratio <= 1.10,
// our peak RSS <= 32 MiB.  Add a contender by adding a row to the table.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/child_measure.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"

namespace {

struct Measured {
  double seconds = 1e30;
  double peak_mib = 0;
  bool ok = false;
};

Measured RunMeasured(const std::vector<std::string>& argv) {
  const bench::ChildRun run = bench::RunProgram(argv);
  return {run.seconds, run.PeakMib(), run.exit_code == 0};
}

bool MakeFile(const std::string& path, std::size_t mib) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<char> block(1 << 20);
  bool ok = true;
  for (std::size_t i = 0; i < mib && ok; ++i) {
    for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((i * 131 + j * 31 + 7) & 0xFF);
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  }
  return std::fclose(file) == 0 && ok;
}

struct Contender {
  const char* name;
  /// The command that fetches `url` to `target`.
  std::function<std::vector<std::string>(const std::string& url, const std::string& target)> command;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  setenv("no_proxy", "127.0.0.1", 1);  // both contenders talk to the local server directly
  test_support::TempDir served, work;
  if (!MakeFile(served / "big.bin", mib)) return 1;
  test_support::HttpFaultServer server(served.path());
  if (!server.Start()) return 1;
  const std::string url = server.Url("/big.bin");
  const std::string bench = test_support::BuildDir() + "/bench";

  const Contender contenders[] = {
      {"URLDownloadToFileW", [&](const std::string& u, const std::string& t) {
         return std::vector<std::string>{bench + "/download_once", u, t};
       }},
      {"curl -o", [](const std::string& u, const std::string& t) {
         return std::vector<std::string>{"/usr/bin/curl", "-s", "-o", t, u};
       }},
  };
  std::vector<Measured> best(std::size(contenders));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < std::size(contenders); ++i) {
      const std::string target = work / ("out" + std::to_string(i) + ".bin");
      const Measured m = RunMeasured(contenders[i].command(url, target));
      const bool complete = m.ok && test_support::FileExists(target);
      struct stat info{};
      if (!complete || stat(target.c_str(), &info) != 0 || static_cast<std::size_t>(info.st_size) != mib << 20) {
        std::fprintf(stderr, "%s failed\n", contenders[i].name);
        return 1;
      }
      unlink(target.c_str());
      if (m.seconds < best[i].seconds) best[i].seconds = m.seconds;
      best[i].peak_mib = std::max(best[i].peak_mib, m.peak_mib);
    }
  }
  server.Stop();
  std::printf("download of %zu MiB from 127.0.0.1, best of %d\n", mib, rounds);
  for (std::size_t i = 0; i < std::size(contenders); ++i)
    std::printf("  %-20s %7.3f s  peak RSS %6.1f MiB\n", contenders[i].name, best[i].seconds, best[i].peak_mib);
  const double ratio = best[0].seconds / best[1].seconds;
  std::printf("  ratio:               %.2f (target <= 1.10): %s\n", ratio, ratio <= 1.10 ? "met" : "MISSED");
  std::printf("  our peak RSS:        %.1f MiB (target <= 32 MiB): %s\n", best[0].peak_mib,
              best[0].peak_mib <= 32 ? "met" : "MISSED");
  return 0;
}
