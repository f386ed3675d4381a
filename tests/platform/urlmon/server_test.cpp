// The fault server itself, spoken to with the curl program: what the
// download tests rely on must hold before they can mean anything.
#include <gtest/gtest.h>

#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Behaviour;
using test_support::HttpFaultServer;
using test_support::TempDir;

TEST(HttpFaultServer, ServesFilesRangesAndFaults) {
  TempDir root;
  test_support::WriteFile(root / "a.bin", "0123456789");
  HttpFaultServer server(root.path());
  ASSERT_TRUE(server.Start());
  Behaviour gone;
  gone.status = 403;
  server.SetBehaviour("/gone", gone);
  Behaviour cut;
  cut.drop_after = 4;
  cut.drop_times = 1;
  server.SetBehaviour("/a.bin", cut);

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"-s", server.Url("/a.bin")}, "0123"},                              // cut once ...
      {{"-s", server.Url("/a.bin")}, "0123456789"},                        // ... then whole
      {{"-s", "-r", "3-", server.Url("/a.bin")}, "3456789"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/gone")}, "403"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/none")}, "404"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/../etc/passwd")}, "404"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"/usr/bin/curl"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(test_support::Run(argv).output, c.output) << c.args.back();
  }
  EXPECT_EQ(server.Requests().at(2).range, "bytes=3-");
}

}  // namespace
