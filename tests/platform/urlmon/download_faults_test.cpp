// Downloads that fail: each fault of the server or the location ends in its
// result code, with nothing under the target name and no partial file left.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/platform/urlmon/download_fixture.h"

namespace urlmon_test {
namespace {

using test_support::Behaviour;

Behaviour Status(int status) {
  Behaviour b;
  b.status = status;
  return b;
}
Behaviour DropAfter(std::int64_t bytes, bool ranges, int times = 1 << 30) {
  Behaviour b;
  b.drop_after = bytes;
  b.ranges = ranges;
  b.drop_times = times;
  return b;
}
Behaviour Stall(std::int64_t after, double seconds) {
  Behaviour b;
  b.stall_after = after;
  b.stall_seconds = seconds;
  return b;
}
Behaviour Silent(double seconds) {
  Behaviour b;
  b.silent = true;
  b.stall_seconds = seconds;
  return b;
}
Behaviour ShortBy(std::int64_t bytes, bool ranges) {
  Behaviour b;
  b.short_by = bytes;
  b.ranges = ranges;
  return b;
}
Behaviour MisplacedResume() {
  Behaviour b = DropAfter(50000, true, 1);
  b.misplaced_range = true;
  return b;
}
Behaviour StallThenGoOn(std::int64_t after, double seconds) {
  Behaviour b = Stall(after, seconds);
  b.continue_after_stall = true;  // a watch that fires late sees the rest arrive
  return b;
}
Behaviour WholeForEveryResume() {
  Behaviour b = DropAfter(1000, true);
  b.ranges_ignored = true;
  return b;
}
Behaviour Undecodable(const char* encoding) {
  Behaviour b;
  b.content_encoding = encoding;
  b.undecodable = true;
  return b;
}
Behaviour RedirectTo(const std::string& path) {
  Behaviour b;
  b.redirect_to = path;
  return b;
}

TEST_F(DownloadTest, ServerFaultsEndInTheirCodes) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    win::HRESULT result;
  };
  const Case cases[] = {
      {"dropped, no range support", DropAfter(50000, false), win::INET_E_DOWNLOAD_FAILURE},
      {"dropped on every try", DropAfter(50000, true), win::INET_E_DOWNLOAD_FAILURE},
      {"404", Status(404), win::INET_E_OBJECT_NOT_FOUND},
      {"403", Status(403), win::E_ACCESSDENIED},
      {"500", Status(500), win::INET_E_DOWNLOAD_FAILURE},
      {"401", Status(401), win::INET_E_AUTHENTICATION_REQUIRED},
      {"stalled past the timeout", Stall(50000, 6), win::INET_E_CONNECTION_TIMEOUT},
      {"stalled before any byte", Stall(0, 6), win::INET_E_CONNECTION_TIMEOUT},
      // The stall timeout (2 s here) holds within a second or two, well
      // before the server goes on after 5 s.
      {"stalled mid-body, going on later", StallThenGoOn(50000, 5), win::INET_E_CONNECTION_TIMEOUT},
      {"stalled before any byte, going on later", StallThenGoOn(0, 5), win::INET_E_CONNECTION_TIMEOUT},
      {"gzip that does not decode", Undecodable("gzip"), win::INET_E_DOWNLOAD_FAILURE},
      {"deflate that does not decode", Undecodable("deflate"), win::INET_E_DOWNLOAD_FAILURE},
      {"silent after the request", Silent(6), win::INET_E_CONNECTION_TIMEOUT},
      {"shorter than Content-Length", ShortBy(1000, false), win::INET_E_DOWNLOAD_FAILURE},
      {"shorter, with ranges", ShortBy(1000, true), win::INET_E_DOWNLOAD_FAILURE},
      {"redirect loop", RedirectTo("/Tessaly20.msi"), win::INET_E_REDIRECT_FAILED},
      {"resumed at the wrong place", MisplacedResume(), win::INET_E_DOWNLOAD_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetBehaviour("/Tessaly20.msi", c.behaviour);
    callback.reports.clear();
    EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), c.result);
    EXPECT_EQ(callback.stop_result, c.result);
    EXPECT_EQ(callback.references, 1u);
    ExpectOutputFolderHolds({});
    // A probe that stops at the first data must not mistake an error page
    // for the file.
    if (c.behaviour.status) {
      EXPECT_EQ(callback.Count(win::BINDSTATUS_BEGINDOWNLOADDATA), 0);
    }
  }
  // Retries are bounded: the first try and three more, whether the server
  // continues the file or sends it whole each time.
  for (const Behaviour& b : {DropAfter(1000, true), WholeForEveryResume()}) {
    server.SetBehaviour("/Tessaly20.msi", b);
    const std::size_t before = server.Requests().size();
    EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(server.Requests().size() - before, 4u);
    ExpectOutputFolderHolds({});
  }
}

TEST_F(DownloadTest, LocationAndTargetFaultsEndInTheirCodes) {
  struct Case {
    std::string location;
    std::string target;
    win::HRESULT result;
  };
  const std::string target = root / "out/t.msi";
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/Tessaly20.msi", target, win::INET_E_CANNOT_CONNECT},
      {root / "served/missing.msi", target, win::INET_E_RESOURCE_NOT_FOUND},
      {"file://" + root.path() + "/served/missing.msi", target, win::INET_E_RESOURCE_NOT_FOUND},
      {root / "served", target, win::INET_E_RESOURCE_NOT_FOUND},
      {"gopher://127.0.0.1/x", target, win::INET_E_UNKNOWN_PROTOCOL},
      {"http:///no-host", target, win::INET_E_DOWNLOAD_FAILURE},
      {"", target, win::INET_E_DOWNLOAD_FAILURE},
      {server.Url("/Tessaly20.msi"), root / "no-such-folder/t.msi", static_cast<win::HRESULT>(0x80070003)},
      {server.Url("/Tessaly20.msi"), root / "out", win::E_ACCESSDENIED},
      {server.Url("/" + std::string(3000, 'a') + ".msi"), target, win::INET_E_OBJECT_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location.substr(0, 80) + " -> " + c.target);
    EXPECT_EQ(Download(c.location, c.target), c.result);
    EXPECT_EQ(callback.references, 1u);
    ExpectOutputFolderHolds({});
  }
  EXPECT_EQ(win::URLDownloadToFileW(nullptr, nullptr, u"x", 0, nullptr), win::E_INVALIDARG);
  EXPECT_EQ(win::URLDownloadToFileW(nullptr, u"http://127.0.0.1/", nullptr, 0, nullptr), win::E_INVALIDARG);
}

// A disk that fills up mid-download: the write error is the result, and the
// partial file goes.  (A child process with a small file size limit stands
// in for the full disk.)
TEST_F(DownloadTest, AWriteErrorEndsTheDownloadAndLeavesNothing) {
  const std::string target = root / "out/Tessaly20.msi";
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const win::HRESULT result = Download(server.Url("/Tessaly20.msi"), target);
    _exit(win::FAILED(result) && (static_cast<std::uint32_t>(result) >> 16) == 0x8007 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectOutputFolderHolds({});
}

}  // namespace
}  // namespace urlmon_test
