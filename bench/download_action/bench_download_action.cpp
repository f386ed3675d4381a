// Download speed and memory of _Download@4 against curl, in the same run.
//
//   build/bench/bench_download_action [MiB]
//
// Both fetch the same file from a web server on 127.0.0.1.  Ours runs inside
// `winhost install` of a package whose only custom action is _Download@4; the
// time of the same installation fetching a one-byte file is taken off, so
// the figure is the download's own.  Targets: ratio <= 1.10, peak RSS of the
// installing process <= 32 MiB.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/child_measure.h"
#include "tests/custom_actions/session/action_package.h"
#include "tests/support/http_fault_server.h"

namespace {

bool MakeFile(const std::string& path, std::size_t mib) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
  bool ok = true;
  for (std::size_t i = 0; i < mib && ok; ++i) ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  return std::fclose(file) == 0 && ok;
}

std::string DownloadPackage(const test_support::TempDir& folder, const std::string& url, const std::string& target) {
  action_tests::Package package;
  action_tests::Step download;
  download.entry = "_Download@4";
  download.data = "[ProductName];" + url + ";" + target + ";;100;100";
  download.check = true;
  package.steps.push_back(download);
  std::string error;
  const std::string path = action_tests::BuildPackage(folder, package, &error);
  if (path.empty()) std::fprintf(stderr, "wixl failed: %s\n", error.c_str());
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  test_support::TempDir served, work, one, big;
  mkdir((served / "files").c_str(), 0755);
  if (!MakeFile(served / "files/big.bin", mib)) return 1;
  test_support::WriteFile(served / "files/one.bin", "x");
  test_support::HttpFaultServer server(served.path());
  if (!server.Start()) return 1;

  const std::string tiny_package = DownloadPackage(one, server.Url("/files/one.bin"), work / "one.bin");
  const std::string big_package = DownloadPackage(big, server.Url("/files/big.bin"), work / "ours.bin");
  if (tiny_package.empty() || big_package.empty()) return 1;

  action_tests::Machine machine;
  const std::string winhost = test_support::BuildDir() + "/bin/winhost";
  const auto env = machine.Environment();
  const bench::ChildRun baseline = bench::RunProgram({winhost, "install", tiny_package}, env);
  const bench::ChildRun ours = bench::RunProgram({winhost, "install", big_package}, env);
  const bench::ChildRun curl = bench::RunProgram({"/usr/bin/curl", "-s", "-o", work / "curl.bin", server.Url("/files/big.bin")}, env);
  server.Stop();
  if (baseline.exit_code != 0 || ours.exit_code != 0 || curl.exit_code != 0) {
    std::fprintf(stderr, "a download failed: ours %d (baseline %d), curl %d\n", ours.exit_code, baseline.exit_code,
                 curl.exit_code);
    return 1;
  }
  const double download = ours.seconds - baseline.seconds;
  std::printf("download of %zu MiB from 127.0.0.1\n", mib);
  std::printf("  _Download@4: %.3f s (installation %.3f s, of which %.3f s without the download)\n", download,
              ours.seconds, baseline.seconds);
  std::printf("  curl -o:     %.3f s\n", curl.seconds);
  std::printf("  ratio:       %.2f (target <= 1.10)\n", download / curl.seconds);
  std::printf("  peak RSS:    %.1f MiB of the installing process (target <= 32 MiB); curl %.1f MiB\n",
              ours.peak_kib / 1024.0, curl.peak_kib / 1024.0);
  return 0;
}
