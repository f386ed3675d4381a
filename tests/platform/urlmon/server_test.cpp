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

// The cases below run in order against one server, so the shared behaviours matter: the drop on
// /a.bin is used up by the first request, which is why the second identical request gets the whole
// file.
TEST(HttpFaultServer, ServesFilesRangesAndFaults) {
  TempDir root;
  // Ten bytes make each fault visible in the body: four bytes before the drop, seven from offset
  // 3.
  test_support::WriteFile(root / "a.bin", "0123456789");
  HttpFaultServer server(root.path());
  ASSERT_TRUE(server.Start());
  Behaviour gone;
  gone.status = 403;
  // /gone has no file under the root, so curl sees 403 only because of this behaviour; /none, with
  // no behaviour, shows the plain 404.
  server.SetBehaviour("/gone", gone);
  Behaviour cut;
  // One dropped connection after four bytes: the first fetch yields "0123", and every later fetch
  // is served whole.
  cut.drop_after = 4;
  cut.drop_times = 1;
  server.SetBehaviour("/a.bin", cut);

  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  // Order matters: swapping the first two cases would send the whole file first and leave the drop
  // for the second.
  const Case cases[] = {
      {{"-s", server.Url("/a.bin")}, "0123"},                              // cut once ...
      {{"-s", server.Url("/a.bin")}, "0123456789"},                        // ... then whole
      {{"-s", "-r", "3-", server.Url("/a.bin")}, "3456789"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/gone")}, "403"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/none")}, "404"},
      {{"-s", "-o", "/dev/null", "-w", "%{http_code}", server.Url("/../etc/passwd")}, "404"},
  };
  for (const auto& c : cases) {
    // --noproxy "*" keeps any proxy set in the test machine's environment from taking the requests
    // to 127.0.0.1.
    std::vector<std::string> argv = {"/usr/bin/curl", "--noproxy", "*"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The last argument is the URL, so a failure names the case.
    EXPECT_EQ(test_support::Run(argv).output, c.output) << c.args.back();
  }
  // Requests are recorded in arrival order; index 2 is the third case, for which curl's -r 3-
  // sends "bytes=3-".
  EXPECT_EQ(server.Requests().at(2).range, "bytes=3-");
}

/// curl, never through a proxy of the machine, with `args`.
test_support::ProcessResult Curl(std::vector<std::string> args) {
  // -s silences curl's progress meter, so the output holds only the body or the text asked for
  // with -w or -D.
  std::vector<std::string> argv = {"/usr/bin/curl", "--noproxy", "*", "-s"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::Run(argv);
}

// The situations of real servers, as a client we did not write sees them.
TEST(HttpFaultServer, ActsTheSituationsOfRealServers) {
  TempDir root;
  test_support::WriteFile(root / "a.bin", "0123456789");
  HttpFaultServer server(root.path());
  ASSERT_TRUE(server.Start());
  // Each call starts from a default Behaviour, so only the fields the lambda sets apply; the later
  // calls on /a.bin rely on a new behaviour taking the place of the earlier one.
  const auto set = [&](const std::string& path, auto change) {
    Behaviour b;
    change(b);
    server.SetBehaviour(path, b);
    return server.Url(path);
  };
  const std::string a = server.Url("/a.bin");

  // Validators: a range of the same file, the whole of a changed one.
  const std::string head = Curl({"-D", "-", "-o", "/dev/null", a}).output;
  // -D - writes the response headers to standard output while -o /dev/null drops the body, so the
  // output is the header block alone.
  const std::size_t at = head.find("ETag: ");
  ASSERT_NE(at, std::string::npos) << head;
  // Six is the length of "ETag: "; the value runs to the line's '\r'. For "ETag: \"abc\"\r\n" at
  // 0, this is substr(6, 11 - 0 - 6), giving "\"abc\"".
  const std::string etag = head.substr(at + 6, head.find('\r', at) - at - 6);
  // A matching validator gets the range; a stale one gets the whole, current file.
  EXPECT_EQ(Curl({"-r", "3-", "-H", "If-Range: " + etag, a}).output, "3456789");
  EXPECT_EQ(Curl({"-r", "3-", "-H", "If-Range: \"older\"", a}).output, "0123456789");

  // The first request gets content, and the one after it gets replaced_by, as the two calls below
  // expect.
  const std::string replaced = set("/replaced.bin", [](Behaviour& b) {
    b.content = "first";
    b.replaced_by = "second";
  });
  EXPECT_EQ(Curl({replaced}).output, "first");
  EXPECT_EQ(Curl({replaced}).output, "second");

  // The range is ignored while the headers still offer Accept-Ranges: bytes, so a client cannot
  // trust that header alone.
  const std::string ignores = set("/a.bin", [](Behaviour& b) { b.ranges_ignored = true; });
  EXPECT_EQ(Curl({"-r", "3-", ignores}).output, "0123456789");
  EXPECT_NE(Curl({"-D", "-", "-o", "/dev/null", ignores}).output.find("Accept-Ranges: bytes"), std::string::npos);

  // With --compressed curl decodes the body; without it curl writes the encoded bytes, which
  // differ from the plain text.
  for (const char* encoding : {"gzip", "deflate"}) {
    const std::string encoded = set("/a.bin", [&](Behaviour& b) { b.content_encoding = encoding; });
    EXPECT_EQ(Curl({"--compressed", encoded}).output, "0123456789") << encoding;
    EXPECT_NE(Curl({encoded}).output, "0123456789") << encoding << " is sent encoded";
  }

  // A half-second pause after four bytes, then the rest; curl has no timeout here, so it waits and
  // gets the whole file.
  const std::string stalls = set("/a.bin", [](Behaviour& b) {
    b.stall_after = 4;
    b.stall_seconds = 0.5;
    b.continue_after_stall = true;
  });
  EXPECT_EQ(Curl({stalls}).output, "0123456789");

  // Only the header is checked: the claimed length is far beyond the ten bytes the file holds.
  const std::string claims = set("/a.bin", [](Behaviour& b) { b.claimed_length = "5497558138880"; });
  EXPECT_NE(Curl({"-D", "-", "-o", "/dev/null", claims}).output.find("Content-Length: 5497558138880"),
            std::string::npos);

  // A CONNECT tunnel (here to the server itself).
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
  // Back to default behaviour so the tunnelled request gets the plain file.
  server.SetBehaviour("/a.bin", Behaviour{});
  EXPECT_EQ(test_support::Run({"/usr/bin/curl", "-s", "-p", "-x", proxy, a}, {"no_proxy=", "NO_PROXY="}).output,
            "0123456789");
  const auto requests = server.Requests();
  ASSERT_GE(requests.size(), 2u);
  // The same server records both requests: the CONNECT second to last, and then the GET that came
  // through the tunnel.
  EXPECT_EQ(requests[requests.size() - 2].method, "CONNECT");
  EXPECT_EQ(requests[requests.size() - 2].target, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(requests.back().target, "/a.bin") << "the request inside the tunnel";

  // A drop, then connections refused for a while, then served again.
  const std::string restarts = set("/a.bin", [](Behaviour& b) {
    b.drop_after = 4;
    b.drop_times = 1;
    b.refuse_after_drop = 3;
  });
  // The first fetch is cut after four bytes, and curl exit code 7 means it could not connect.
  EXPECT_EQ(Curl({restarts}).output, "0123");
  EXPECT_EQ(Curl({restarts}).exit_code, 7) << "refused";
  test_support::ProcessResult again;
  // Polls every 100 ms, at most 100 times, so about ten seconds, until a fetch succeeds once
  // refusals end.
  for (int i = 0; i < 100 && again.exit_code != 0; ++i) {
    usleep(100 * 1000);
    again = Curl({restarts});
  }
  EXPECT_EQ(again.output, "0123456789");
}

// The same server as a program, as demos and benchmarks start it: it prints
// its URL, serves, and ends cleanly on SIGTERM.
TEST(HttpFaultServer, RunsAsAProgramUntilTerminated) {
  TempDir root;
  test_support::WriteFile(root / "hello.txt", "hello");
  // The pipe captures the child's standard output so the test can read the URL the server prints.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Makes the pipe's write end the child's standard output before exec.
    dup2(out[1], 1);
    const std::string program = test_support::BuildDir() + "/tests/http_fault_server";
    execl(program.c_str(), program.c_str(), "--root", root.path().c_str(), static_cast<char*>(nullptr));
    // This is reached only when execl fails; _exit leaves the test process's exit handlers unrun
    // in the child.
    _exit(127);
  }
  // The parent closes its copy of the write end so fgets sees end of file, not a hang, if the
  // child dies without printing.
  close(out[1]);
  std::FILE* lines = fdopen(out[0], "r");
  char url[256] = {};
  ASSERT_TRUE(std::fgets(url, sizeof url, lines));
  std::string base(url);
  base.pop_back();  // the line break
  // rfind with position 0 tests for a prefix; the base is then expected to end in '/', since
  // "hello.txt" is appended directly.
  EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  EXPECT_EQ(test_support::Run({"/usr/bin/curl", "--noproxy", "*", "-s", base + "hello.txt"}).output, "hello");
  // SIGTERM, then waitpid reaps the child; a normal exit with status 0 is the clean end the test
  // asks for.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(lines);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
