// bench_verify [--mib N] [--runs N]: a signed package with an N MiB stream
// (512 by default), verified by `winhost verify` and by `osslsigncode verify`
// alternately; the best time of each, their ratio (ours / reference), and the
// peak resident memory of our verifying process.  Targets: ratio at most
// 1.0, peak memory at most 32 MiB.  Exits 1 when a target is missed or a
// verification fails.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/child_measure.h"
#include "tests/support/test_support.h"
#include "trust_fixtures.h"

namespace {

// Ours over reference must not exceed 1.0: our verification may be no slower.
constexpr double kRatioTarget = 1.0;
// In KiB so that it compares directly with ChildRun::peak_kib.
constexpr long kMemoryTargetKib = 32 * 1024;

// Writes `mib` blocks of 2^18 four-byte words each. Every word is the next value of a linear
// congruential recurrence, wrapping modulo 2^32. The state carries across blocks, so the same
// `mib` always yields the same bytes. fwrite results are not checked; only fclose decides the
// result.
bool WritePayload(const std::string& path, std::size_t mib) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::vector<std::uint32_t> block(1 << 18);  // 1 MiB
  std::uint32_t state = 0x2545F491u;
  for (std::size_t i = 0; i < mib; ++i) {
    for (auto& word : block) word = state = state * 1664525u + 1013904223u;
    std::fwrite(block.data(), sizeof(std::uint32_t), block.size(), out);
  }
  return std::fclose(out) == 0;
}

// The name must be followed by a value (i + 1 < argc), so a trailing flag alone falls back. A
// non-numeric value parses as 0.
std::size_t Option(int argc, char** argv, const char* name, std::size_t fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::strtoul(argv[i + 1], nullptr, 10);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = Option(argc, argv, "--mib", 512);
  // At least one run, so the best figures are always set: --runs 0 becomes 1.
  const std::size_t runs = std::max<std::size_t>(1, Option(argc, argv, "--runs", 3));
  test_support::TempDir folder;
  trust_fixtures::TestPki pki(folder.path());
  // The comma expression prints the message, then returns 1.
  if (!pki.ok()) return std::fprintf(stderr, "test PKI: %s\n", pki.error().c_str()), 1;

  std::printf("making a signed package with a %zu MiB stream ...\n", mib);
  const std::string package = trust_fixtures::MakePackage(folder.path(), "bench.msi");
  const std::string payload = folder / "payload.big";
  std::string log;
  // msibuild adds the payload file to the package under the name Payload, making the package about
  // `mib` MiB larger.
  if (package.empty() || !WritePayload(payload, mib) ||
      !trust_fixtures::RunTool({"msibuild", package, "-a", "Payload", payload}, &log))
    return std::fprintf(stderr, "making the package failed: %s\n", log.c_str()), 1;
  // Each intermediate file is deleted as soon as the next step has consumed it, so only the signed
  // package remains for the runs.
  std::remove(payload.c_str());
  const std::string signed_package = folder / "bench-signed.msi";
  if (!trust_fixtures::SignFile(pki, package, signed_package))
    return std::fprintf(stderr, "signing failed\n"), 1;
  std::remove(package.c_str());

  const std::vector<std::string> ours = {test_support::BuildDir() + "/bin/winhost", "verify", signed_package};
  const std::vector<std::string> reference = {trust_fixtures::ToolPath("osslsigncode"), "verify", "-CAfile",
                                              pki.root.certificate, "-in", signed_package};
  // Both tools get the same environment. WINHOST_TRUST_ROOTS names the same test root certificate
  // that osslsigncode receives through -CAfile.
  const std::vector<std::string> env = {"WINHOST_ROOT=" + folder.path() + "/machine",
                                        "WINHOST_TRUST_ROOTS=" + pki.root.certificate};
  bench::ChildRun best_ours, best_reference;
  // Times start high so that the first run replaces them; peaks start at 0.
  best_ours.seconds = best_reference.seconds = 1e9;
  // Each run measures ours, then the reference, so a busy spell of the machine tends to hit both.
  for (std::size_t run = 0; run < runs; ++run) {
    const bench::ChildRun a = bench::RunProgram(ours, env);
    const bench::ChildRun b = bench::RunProgram(reference, env);
    // Any failed verification ends the bench with status 1, before its time can count.
    if (a.exit_code != 0 || b.exit_code != 0)
      return std::fprintf(stderr, "a verification failed (ours %d, osslsigncode %d)\n", a.exit_code, b.exit_code), 1;
    // Time keeps the minimum, but peak memory keeps the maximum over all runs. The two figures can
    // therefore come from different runs, and the memory figure is the worst seen.
    best_ours.seconds = std::min(best_ours.seconds, a.seconds);
    best_ours.peak_kib = std::max(best_ours.peak_kib, a.peak_kib);
    best_reference.seconds = std::min(best_reference.seconds, b.seconds);
    best_reference.peak_kib = std::max(best_reference.peak_kib, b.peak_kib);
  }
  // For example, 1.8 s against 2.0 s gives 0.9, which meets the target.
  const double ratio = best_ours.seconds / best_reference.seconds;
  std::printf("winhost verify:       %.3f s, peak %.1f MiB\n", best_ours.seconds, best_ours.peak_kib / 1024.0);
  std::printf("osslsigncode verify:  %.3f s, peak %.1f MiB\n", best_reference.seconds,
              best_reference.peak_kib / 1024.0);
  std::printf("ratio (ours / osslsigncode): %.3f (target <= %.1f)\n", ratio, kRatioTarget);
  std::printf("our peak resident memory: %.1f MiB (target <= %ld MiB)\n", best_ours.peak_kib / 1024.0,
              kMemoryTargetKib / 1024);
  // Both targets must hold; missing either one makes the exit status 1.
  const bool met = ratio <= kRatioTarget && best_ours.peak_kib <= kMemoryTargetKib;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
