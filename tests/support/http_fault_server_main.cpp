// build/tests/http_fault_server: the fault server as a program, for demos and
// benchmarks.  Serves a folder until it is sent SIGTERM or SIGINT.
//   http_fault_server --root DIR [--port N] [--tls CERT KEY]
//                     [--throttle PATH BYTES_PER_SECOND]...
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "tests/support/http_fault_server.h"

namespace {
// Set only by the signal handler and polled by main every 100 ms; the volatile sig_atomic_t type
// is what makes a write from a handler safe to see in the loop.
volatile std::sig_atomic_t stop_requested = 0;
void RequestStop(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  std::string root = ".", cert, key;
  int port = 0;
  std::vector<std::pair<std::string, long long>> throttled;
  // Any unknown flag, a flag without all its values, or a throttle rate that atoll reads as zero
  // or less prints the usage and exits with 2; for example "--throttle /a.bin 0" ends the program.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--root") && i + 1 < argc) root = argv[++i];
    else if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--tls") && i + 2 < argc) cert = argv[++i], key = argv[++i];
    else if (!std::strcmp(argv[i], "--throttle") && i + 2 < argc && std::atoll(argv[i + 2]) > 0)
      throttled.emplace_back(argv[i + 1], std::atoll(argv[i + 2])), i += 2;
    else {
      std::fprintf(stderr,
                   "usage: http_fault_server --root DIR [--port N] [--tls CERT KEY] "
                   "[--throttle PATH BYTES_PER_SECOND]...\n");
      return 2;
    }
  }
  // An empty cert means plain http; a certificate or key that cannot be loaded aborts the process
  // inside the constructor.
  test_support::HttpFaultServer server(root, cert, key);
  // Behaviours are set before Start, so even the first request to a throttled path is slowed;
  // every other field stays at its default.
  for (const auto& [path, rate] : throttled) {
    test_support::Behaviour slow;
    slow.bytes_per_second = rate;
    server.SetBehaviour(path, slow);
  }
  // The port is cut to 16 bits, so "--port 70000" listens on 4464 (70000 - 65536); 0 picks a free
  // port.
  if (!server.Start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "http_fault_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // The handlers are installed only once the server listens, so an earlier SIGTERM or SIGINT ends
  // the process the default way.
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGINT, RequestStop);
  // The flush lets a script that reads a pipe learn the chosen port at once.
  std::printf("%s\n", server.Url("/").c_str());
  std::fflush(stdout);
  while (!stop_requested) usleep(100 * 1000);
  server.Stop();
  return 0;
}
