// Installs the files of a generated 1,000-file, 100 MiB wixl product and
// extracts the same package with msiextract (msitools), in the same run;
// prints both times, their ratio and our peak resident memory.
//
// Our side is, for now, the file work of an installation (tables, folder
// resolution, InstallFiles and CreateFolders under the install transaction,
// commit), because the engine does not run these actions yet; it is printed
// as such, never as a full `winhost install`.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "product_generator.h"

namespace bench_install {
int InstallFilesOfPackage(const std::string& package, const std::string& root);
}

namespace {

struct Measure {
  double seconds = 0;
  double peak_mib = 0;
  int status = -1;
};

// Runs `body` in a child process and measures its wall time and peak RSS.
template <typename Body>
Measure InChild(Body body) {
  std::fflush(stdout);  // or the child would print the parent's buffer again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_mib = usage.ru_maxrss / 1024.0;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

int RunMsiextract(const std::string& package, const std::string& out) {
  std::filesystem::create_directories(out);
  if (!freopen("/dev/null", "w", stdout)) return 126;
  execlp("msiextract", "msiextract", "-C", out.c_str(), package.c_str(), static_cast<char*>(nullptr));
  return 127;
}

void Keep(Measure& best, const Measure& m) {
  if (best.status != 0 || m.seconds < best.seconds) best = m;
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
  const std::size_t rounds = ArgOr(argc, argv, "--rounds", 5);
  char pattern[] = "/tmp/tessaly-bench-install-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string work = pattern;
  std::printf("generating a wixl product of %zu files, %zu MiB ...\n", shape.files, shape.total_bytes >> 20);
  const std::string package = bench_install::GenerateProduct(work, shape);
  if (package.empty()) return 2;
  std::printf("package: %.1f MiB\n", std::filesystem::file_size(package) / 1048576.0);

  Measure reference, ours;
  for (std::size_t round = 0; round < rounds; ++round) {
    std::filesystem::remove_all(work + "/extract");
    std::filesystem::remove_all(work + "/root");
    Keep(reference, InChild([&] { return RunMsiextract(package, work + "/extract"); }));
    Keep(ours, InChild([&] { return bench_install::InstallFilesOfPackage(package, work + "/root"); }));
  }
  std::filesystem::remove_all(work);
  if (reference.status != 0 || ours.status != 0) {
    std::printf("FAILED: msiextract status %d, ours status %d\n", reference.status, ours.status);
    return 1;
  }
  const double ratio = ours.seconds / reference.seconds;
  std::printf("msiextract (msitools), best of %zu: %.3f s, peak RSS %.1f MiB\n", rounds, reference.seconds,
              reference.peak_mib);
  std::printf("ours, best of %zu -- the file work of an installation only (tables, InstallFiles, "
              "CreateFolders, commit; not a full `winhost install`): %.3f s, peak RSS %.1f MiB\n",
              rounds, ours.seconds, ours.peak_mib);
  std::printf("ratio ours/msiextract: %.2f (target <= 1.5)\n", ratio);
  std::printf("our peak resident memory: %.1f MiB (target <= 64 MiB)\n", ours.peak_mib);
  const bool met = ratio <= 1.5 && ours.peak_mib <= 64;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
