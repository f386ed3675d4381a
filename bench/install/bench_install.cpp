// Installs the files of a generated 1,000-file, 100 MiB wixl product and
// extracts the same package with msiextract (msitools), in the same run;
// prints both times, their ratio and our peak resident memory.
//
// Our side is `winhost install` of the package, the whole installer in its
// own process; the file work alone (tables, InstallFiles, CreateFolders,
// commit, in-process) is printed beside it to show where the time goes.
// The best of the rounds counts, and the rounds alternate the contenders,
// so that a busy moment of the shared machine does not decide; the load
// average is printed with the result, since a machine busy with other work
// stretches the wall times of the two sides unevenly (our installation runs
// a helper process first and syncs its registration to disk; msiextract
// does neither).  Targets: ratio <= 1.3, our peak RSS <= 64 MiB.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/child_measure.h"
#include "product_generator.h"

namespace bench_install {
int InstallFilesOfPackage(const std::string& package, const std::string& root);
}

#ifndef TESSALY_WINHOST
#error "TESSALY_WINHOST names the winhost program"
#endif

namespace {

using Measure = bench::ChildRun;

int RunMsiextract(const std::string& package, const std::string& out) {
  std::filesystem::create_directories(out);
  if (!freopen("/dev/null", "w", stdout)) return 126;
  execlp("msiextract", "msiextract", "-C", out.c_str(), package.c_str(), static_cast<char*>(nullptr));
  return 127;
}

int RunWinhostInstall(const std::string& package, const std::string& root) {
  setenv("WINHOST_ROOT", root.c_str(), 1);
  if (!freopen("/dev/null", "w", stdout)) return 126;
  execl(TESSALY_WINHOST, "winhost", "install", "--ui", "none", package.c_str(), static_cast<char*>(nullptr));
  return 127;
}

// The product's files that `winhost install` left, so that a fast failure is
// not taken for a fast installation.  The package cached in the Installer
// folder is not one of them.
std::size_t InstalledFiles(const std::string& root) {
  std::size_t count = 0;
  const std::string drive = root + "/drive_c";
  if (!std::filesystem::exists(drive)) return 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive))
    count += entry.is_regular_file() && entry.path().extension() == ".dat";
  return count;
}

void Keep(Measure& best, const Measure& m) {
  if (best.exit_code != 0 || m.seconds < best.seconds) best = m;
}

// The one-minute load average, or a negative number when it cannot be read.
double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

std::size_t ArgOr(int argc, char** argv, const char* name, std::size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::strtoul(argv[i + 1], nullptr, 10);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  bench_install::ProductShape shape;
  shape.files = ArgOr(argc, argv, "--files", shape.files);
  shape.total_bytes = ArgOr(argc, argv, "--mib", shape.total_bytes >> 20) << 20;
  const std::size_t rounds = ArgOr(argc, argv, "--rounds", 7);
  char pattern[] = "/tmp/tessaly-bench-install-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string work = pattern;
  std::printf("generating a wixl product of %zu files, %zu MiB ...\n", shape.files, shape.total_bytes >> 20);
  const std::string package = bench_install::GenerateProduct(work, shape);
  if (package.empty()) return 2;
  std::printf("package: %.1f MiB\n", std::filesystem::file_size(package) / 1048576.0);

  const double load_before = LoadAverage();
  Measure reference, ours, file_work;
  std::size_t installed = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    std::filesystem::remove_all(work + "/extract");
    std::filesystem::remove_all(work + "/root");
    std::filesystem::remove_all(work + "/files-root");
    Keep(reference, bench::RunInChild([&] { return RunMsiextract(package, work + "/extract"); }));
    Keep(ours, bench::RunInChild([&] { return RunWinhostInstall(package, work + "/root"); }));
    installed = InstalledFiles(work + "/root");
    Keep(file_work, bench::RunInChild([&] { return bench_install::InstallFilesOfPackage(package, work + "/files-root"); }));
  }
  std::filesystem::remove_all(work);
  if (reference.exit_code != 0 || ours.exit_code != 0 || file_work.exit_code != 0 || installed != shape.files) {
    std::printf("FAILED: msiextract status %d, winhost install status %d (%zu of %zu files), file work status %d\n",
                reference.exit_code, ours.exit_code, installed, shape.files, file_work.exit_code);
    return 1;
  }
  const double ratio = ours.seconds / reference.seconds;
  std::printf("msiextract (msitools), best of %zu: %.3f s (cpu %.3f s), peak RSS %.1f MiB\n", rounds,
              reference.seconds, reference.cpu_seconds, reference.PeakMib());
  std::printf("winhost install, best of %zu: %.3f s (cpu %.3f s), peak RSS %.1f MiB\n", rounds, ours.seconds,
              ours.cpu_seconds, ours.PeakMib());
  std::printf("  the file work alone, measured apart in-process: %.3f s, peak RSS %.1f MiB\n", file_work.seconds,
              file_work.PeakMib());
  std::printf("ratio winhost install / msiextract: %.2f (target <= 1.3); cpu time ratio %.2f\n", ratio,
              ours.cpu_seconds / reference.cpu_seconds);
  std::printf("our peak resident memory: %.1f MiB (target <= 64 MiB)\n", ours.PeakMib());
  const double load = std::max(load_before, LoadAverage());
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("load average %.1f on %u cores%s\n", load, cores,
              load > cores ? ": other work competes for the machine and may stretch the two sides' wall times "
                             "unevenly; repeat on a quiet machine to judge the ratio"
                           : "");
  const bool met = ratio <= 1.3 && ours.PeakMib() <= 64;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
