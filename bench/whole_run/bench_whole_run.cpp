// bench_whole_run [--mib N] [--runs N]: the setup's whole first install of a
// signed product package of about N MiB (256 by default) from a web server
// on 127.0.0.1 (download, signature check, installation, the copy kept for
// repairs), against the sum of `curl -o`, `osslsigncode verify` and
// `msiextract` of the same file, in the same run.  Prints the best time of
// each, their ratio (ours / reference) and the setup's peak resident memory.
// Targets: ratio at most 0.8, peak memory at most 64 MiB.  Exits 1 when a
// target is missed or a run fails.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/child_measure.h"
#include "tests/setup/support/sample_product.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"
#include "trust_fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr double kRatioTarget = 0.8;
constexpr long kMemoryTargetKib = 64 * 1024;
// The name the setup finds first on every system profile it tries.
constexpr char kServedName[] = "Tessaly20W.msi";

std::size_t Option(int argc, char** argv, const char* name, std::size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::strtoul(argv[i + 1], nullptr, 10);
  return fallback;
}

// A fresh machine for each of our runs, so that each is a first install.
std::vector<std::string> FreshMachine(const std::string& folder, const std::string& root_certificate) {
  fs::remove_all(folder);
  for (const char* part : {"machine", "run", "temp"}) fs::create_directories(folder + "/" + part);
  fs::permissions(folder + "/run", fs::perms::owner_all, fs::perm_options::replace);
  return {"WINHOST_ROOT=" + folder + "/machine", "XDG_RUNTIME_DIR=" + folder + "/run", "TMPDIR=" + folder + "/temp",
          "XDG_CACHE_HOME=" + folder + "/cache",
          "WINHOST_TRUST_ROOTS=" + root_certificate, "WINHOST_UI=script", "WINHOST_ANSWERS="};
}

// The whole job was done: the package is installed and kept in the Setup
// folder, and the download is gone.
bool FirstInstallDone(const std::string& folder) {
  const std::string setup_copy = folder + "/machine/drive_c/" + sample_product::kProgramFolder + "/Setup/Tessaly20.msi";
  return fs::exists(setup_copy) && fs::is_empty(folder + "/temp");
}

bench::ChildRun Sum(const std::vector<bench::ChildRun>& steps) {
  bench::ChildRun total;
  total.exit_code = 0;
  for (const bench::ChildRun& step : steps) {
    total.seconds += step.seconds;
    total.cpu_seconds += step.cpu_seconds;
    total.peak_kib = std::max(total.peak_kib, step.peak_kib);
    if (step.exit_code != 0) total.exit_code = step.exit_code;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = Option(argc, argv, "--mib", 256);
  const std::size_t runs = std::max<std::size_t>(1, Option(argc, argv, "--runs", 3));
  test_support::TempDir folder;
  fs::create_directories(folder / "pki");
  trust_fixtures::TestPki pki(folder / "pki");
  if (!pki.ok()) return std::fprintf(stderr, "test PKI: %s\n", pki.error().c_str()), 1;

  std::printf("making a signed product package of about %zu MiB ...\n", mib);
  fs::create_directories(folder / "served/files");
  std::string error;
  const std::string unsigned_package =
      sample_product::Make(folder.path(), "unsigned.msi", {.payload_bytes = (mib << 20) - (64 << 10)}, &error);
  const std::string served = folder / "served/files/" + kServedName;
  if (unsigned_package.empty()) return std::fprintf(stderr, "making the package failed: %s\n", error.c_str()), 1;
  if (!trust_fixtures::SignFile(pki, unsigned_package, served)) return std::fprintf(stderr, "signing failed\n"), 1;
  fs::remove(unsigned_package);
  std::printf("package: %.1f MiB\n", static_cast<double>(fs::file_size(served)) / (1 << 20));

  test_support::HttpFaultServer server(folder / "served");
  if (!server.Start()) return std::fprintf(stderr, "the web server did not start\n"), 1;
  const std::string setup = test_support::BuildDir() + "/bin/setup";
  const std::string fetched = folder / "reference.msi";
  const std::string extracted = folder / "extracted";

  bench::ChildRun best_ours, best_reference;
  best_ours.seconds = best_reference.seconds = 1e9;
  for (std::size_t run = 0; run < runs; ++run) {
    const auto env = FreshMachine(folder / "ours", pki.root.certificate);
    const bench::ChildRun ours = bench::RunProgram({setup, "/s", server.Url("/files/")}, env);
    if (ours.exit_code != 0 || !FirstInstallDone(folder / "ours"))
      return std::fprintf(stderr, "the setup's first install did not complete (exit %d)\n", ours.exit_code), 1;
    fs::remove_all(folder / "ours");

    fs::remove_all(extracted);
    fs::create_directories(extracted);
    const bench::ChildRun reference =
        Sum({bench::RunProgram({"/usr/bin/curl", "-s", "-f", "-o", fetched, server.Url("/files/") + kServedName}),
             bench::RunProgram({trust_fixtures::ToolPath("osslsigncode"), "verify", "-CAfile", pki.root.certificate,
                                "-in", fetched}),
             bench::RunProgram({trust_fixtures::ToolPath("msiextract"), "-C", extracted, fetched})});
    fs::remove(fetched);
    if (reference.exit_code != 0)
      return std::fprintf(stderr, "a reference tool failed (exit %d)\n", reference.exit_code), 1;

    if (ours.seconds < best_ours.seconds) best_ours = ours;
    best_ours.peak_kib = std::max(best_ours.peak_kib, ours.peak_kib);
    if (reference.seconds < best_reference.seconds) best_reference = reference;
  }
  server.Stop();

  const double ratio = best_ours.seconds / best_reference.seconds;
  std::printf("setup /s (download, verify, install, keep a copy): %.3f s (cpu %.3f s), peak %.1f MiB\n",
              best_ours.seconds, best_ours.cpu_seconds, best_ours.PeakMib());
  std::printf("curl -o + osslsigncode verify + msiextract:        %.3f s (cpu %.3f s)\n", best_reference.seconds,
              best_reference.cpu_seconds);
  std::printf("ratio (ours / reference): %.3f (target <= %.1f)\n", ratio, kRatioTarget);
  std::printf("our peak resident memory: %.1f MiB (target <= %ld MiB)\n", best_ours.PeakMib(), kMemoryTargetKib / 1024);
  const bool met = ratio <= kRatioTarget && best_ours.peak_kib <= kMemoryTargetKib;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
