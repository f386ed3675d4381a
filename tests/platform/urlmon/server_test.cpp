// The fault server itself, spoken to with the curl program: what the
// download tests rely on must hold before they can mean anything.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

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
    std::vector<std::string> argv = {"/usr/bin/curl", "--noproxy", "*"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(test_support::Run(argv).output, c.output) << c.args.back();
  }
  EXPECT_EQ(server.Requests().at(2).range, "bytes=3-");
}

// The same server as a program, as demos and benchmarks start it: it prints
// its URL, serves, and ends cleanly on SIGTERM.
TEST(HttpFaultServer, RunsAsAProgramUntilTerminated) {
  TempDir root;
  test_support::WriteFile(root / "hello.txt", "hello");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    const std::string program = test_support::BuildDir() + "/tests/http_fault_server";
    execl(program.c_str(), program.c_str(), "--root", root.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::FILE* lines = fdopen(out[0], "r");
  char url[256] = {};
  ASSERT_TRUE(std::fgets(url, sizeof url, lines));
  std::string base(url);
  base.pop_back();  // the line break
  EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  EXPECT_EQ(test_support::Run({"/usr/bin/curl", "--noproxy", "*", "-s", base + "hello.txt"}).output, "hello");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(lines);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
