// Downloads against servers that behave as real ones do: a file replaced
// between a break and the resume, a server that ignores ranges, a restart
// that refuses connections for a moment, bodies compressed unasked, an https
// proxy with a login, and the leftovers of a download killed with its process.
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>

#include "platform/host/machine/caller_log.h"
#include "tests/platform/urlmon/download_fixture.h"

namespace urlmon_test {
namespace {

using test_support::Behaviour;
using test_support::ReadFile;

/// Lines the download service writes to its caller's log during the test.
struct CapturedLog {
  std::vector<std::string> lines;
  winhost::ScopedCallerLog scope{[this](std::u16string_view line) { lines.push_back(common::ToUtf8(line)); }};
  std::size_t With(const std::string& text) const {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  std::string All() const {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  }
};

/// The data reports (not the host lookup).
std::vector<Report> DataReports(const RecordingCallback& callback) {
  std::vector<Report> out;
  for (const auto& r : callback.reports)
    if (r.status != win::BINDSTATUS_FINDINGRESOURCE) out.push_back(r);
  return out;
}

TEST_F(DownloadTest, AWholeFileSentForAResumeStartsTheFileAgain) {
  const std::string replacement = Pattern(250 * 1024).substr(1000) + "new version";
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::string saved;
    bool asks_for_the_rest;  // the second request carries a Range
  };
  Behaviour replaced;  // a new version is put up while the first transfer runs
  replaced.replaced_by = replacement;
  Behaviour ignores;   // says it takes ranges, then sends the whole every time
  ignores.ranges_ignored = true;
  Behaviour no_ranges;
  no_ranges.ranges = false;
  Case cases[] = {
      {"file replaced", replaced, replacement, true},
      {"ranges ignored", ignores, content, true},
      {"no ranges", no_ranges, content, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.behaviour.drop_after = 200 * 1000;
    c.behaviour.drop_times = 1;
    c.behaviour.bytes_per_second = 1 << 20;  // the new body arrives over several reports
    server.SetBehaviour("/Tessaly20.msi", c.behaviour);
    callback.reports.clear();
    const std::size_t before = server.Requests().size();
    CapturedLog log;
    ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
    EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), c.saved);
    ExpectOutputFolderHolds({"Tessaly20.msi"});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_EQ(requests[before + 1].range, c.asks_for_the_rest ? "bytes=200000-" : "");
    if (c.asks_for_the_rest) { EXPECT_FALSE(requests[before + 1].if_range.empty()) << "only the rest of the same file"; }

    // The progress goes back to the new start, then runs to the new length.
    const auto reports = DataReports(callback);
    ASSERT_FALSE(reports.empty());
    std::size_t restart = 0;
    for (std::size_t i = 1; i < reports.size() && !restart; ++i)
      if (reports[i].progress < reports[i - 1].progress) restart = i;
    ASSERT_NE(restart, 0u) << "no report went back to the new start";
    for (std::size_t i = restart; i < reports.size(); ++i) EXPECT_EQ(reports[i].total, c.saved.size());
    EXPECT_EQ(reports.back().status, win::BINDSTATUS_ENDDOWNLOADDATA);
    EXPECT_EQ(reports.back().progress, c.saved.size());
    EXPECT_EQ(log.With("retry 1 of 3"), 1u) << log.All();
    EXPECT_EQ(log.With("starting again from its first byte"), c.asks_for_the_rest ? 1u : 0u) << log.All();
  }
}

TEST_F(DownloadTest, RetriesPauseSoThatAServerRestartPasses) {
  Behaviour restart;  // cut, then down for two seconds
  restart.drop_after = 100 * 1000;
  restart.drop_times = 1;
  restart.refuse_after_drop = 2.0;
  server.SetBehaviour("/Tessaly20.msi", restart);
  CapturedLog log;
  ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK) << log.All();
  EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), content);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u) << "the refused tries never reach the server";
  EXPECT_EQ(requests[1].range, "bytes=100000-");
  // The first retry after 1 s finds the server still down; the second, 2 s
  // later, gets the rest.
  EXPECT_EQ(log.With("the connection broke after 100000 bytes"), 1u) << log.All();
  EXPECT_EQ(log.With("trying again in 1 s from byte 100000, retry 1 of 3."), 1u) << log.All();
  EXPECT_EQ(log.With("the server could not be reached"), 1u) << log.All();
  EXPECT_EQ(log.With("trying again in 2 s from byte 100000, retry 2 of 3."), 1u) << log.All();
  EXPECT_EQ(log.lines.size(), 2u) << log.All();
}

TEST_F(DownloadTest, ACancelEndsThePauseBeforeARetry) {
  Behaviour cut;
  cut.drop_after = 100 * 1000;
  server.SetBehaviour("/Tessaly20.msi", cut);
  // The pause repeats the last report; the first repeat is the moment to cancel.
  callback.abort_when = [this](const Report& report) {
    const auto& all = callback.reports;
    if (report.status != win::BINDSTATUS_DOWNLOADINGDATA || all.size() < 2) return false;
    const Report& previous = all[all.size() - 2];
    return previous.status == win::BINDSTATUS_DOWNLOADINGDATA && previous.progress == report.progress;
  };
  EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::E_ABORT);
  EXPECT_EQ(callback.stop_result, win::E_ABORT);
  EXPECT_EQ(server.Requests().size(), 1u) << "no retry after the cancel";
  ExpectOutputFolderHolds({});
}

TEST_F(DownloadTest, BodiesEncodedUnaskedAreSavedDecoded) {
  struct Case {
    const char* encoding;
    bool no_length;
    int drops;
  };
  const Case cases[] = {{"gzip", false, 0}, {"deflate", false, 0}, {"gzip", true, 0}, {"gzip", false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + (c.no_length ? ", no length" : "") + (c.drops ? ", dropped once" : ""));
    Behaviour encoded;
    encoded.content_encoding = c.encoding;
    encoded.no_length = c.no_length;
    if (c.drops) encoded.drop_after = 20000, encoded.drop_times = c.drops;
    server.SetBehaviour("/Tessaly20.msi", encoded);
    const std::size_t before = server.Requests().size();
    callback.reports.clear();
    ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
    EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), content);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size() - before, 1u + c.drops);
    EXPECT_EQ(requests[before].accept_encoding, "identity") << "we ask for the file as it is";
    // The encoded bytes cannot be continued by range: a retry starts over.
    if (c.drops) { EXPECT_EQ(requests.back().range, ""); }
    EXPECT_EQ(callback.reports.back().progress, kSize);
    EXPECT_EQ(callback.reports.back().total, kSize);
  }
  ExpectOutputFolderHolds({"Tessaly20.msi"});
}

TEST_F(DownloadTest, AContentLengthIsNotTrustedBeyondTheProgress) {
  struct Case {
    const char* claimed;
    win::HRESULT result;
    win::ULONG shown_total;
  };
  const Case cases[] = {
      {"5497558138880", win::INET_E_DOWNLOAD_FAILURE, 0xFFFFFFFFu},  // five terabytes: shown as the most it can
      {"-1", win::INET_E_DOWNLOAD_FAILURE, 0},                        // refused before any byte
      {"99999999999999999999999", win::S_OK, 0},                      // past any number: unknown, read to the close
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    Behaviour claims;
    claims.claimed_length = c.claimed;
    server.SetBehaviour("/Tessaly20.msi", claims);
    test_support::WriteFile(root / "out/Tessaly20.msi", "older");
    callback.reports.clear();
    EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), c.result);
    EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), c.result == win::S_OK ? content : "older");
    ExpectOutputFolderHolds({"Tessaly20.msi"});
    if (c.shown_total) {
      ASSERT_GE(callback.reports.size(), 2u);
      EXPECT_EQ(callback.reports[1].total, c.shown_total);
    }
  }
}

TEST_F(DownloadTest, HttpsThroughAProxyWithALogin) {
  const std::string cert = root / "cert.pem", key = root / "key.pem";
  ASSERT_TRUE(test_support::MakeSelfSignedCertificate(cert, key));
  test_support::HttpFaultServer tls_server(root / "served", cert, key);
  ASSERT_TRUE(tls_server.Start());
  server.RequireProxyLogin("setup", "s3cret");
  test_support::ScopedEnv trusted("CURL_CA_BUNDLE", cert);
  test_support::ScopedEnv no_exceptions("no_proxy", "");
  test_support::ScopedEnv no_exceptions_upper("NO_PROXY", "");
  const std::string proxy = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string proxy_url;
    win::HRESULT result;
  };
  const Case cases[] = {
      {"http://setup:wrong@" + proxy, win::INET_E_AUTHENTICATION_REQUIRED},
      {"http://" + proxy, win::INET_E_AUTHENTICATION_REQUIRED},
      {"http://setup:s3cret@" + proxy, win::S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy_url);
    test_support::ScopedEnv via("https_proxy", c.proxy_url);
    EXPECT_EQ(Download(tls_server.Url("/Tessaly20.msi"), root / "out/t.msi"), c.result);
    EXPECT_EQ(callback.stop_result, c.result);
  }
  EXPECT_EQ(ReadFile(root / "out/t.msi"), content);
  ExpectOutputFolderHolds({"t.msi"});
  const auto through_proxy = server.Requests();
  ASSERT_EQ(through_proxy.size(), 3u);
  for (const auto& request : through_proxy) {
    EXPECT_EQ(request.method, "CONNECT");
    EXPECT_EQ(request.target, "127.0.0.1:" + std::to_string(tls_server.port()));
  }
  EXPECT_EQ(tls_server.Requests().size(), 1u) << "only the tunnel with the right login reached the server";
}

/// A download in a child process, which the test kills while it runs.
pid_t StartDownloadInAChild(const std::string& url, const std::string& target) {
  const pid_t pid = fork();
  if (pid == 0) {
    RecordingCallback quiet;
    win::URLDownloadToFileW(nullptr, Wide(url).c_str(), Wide(target).c_str(), 0, &quiet);
    _exit(0);
  }
  return pid;
}

std::vector<std::string> PartialFilesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& name : FolderNames(folder))
    if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".part") out.push_back(name);
  return out;
}

TEST_F(DownloadTest, PartialFilesOfKilledDownloadsAreRemovedByTheNext) {
  Behaviour slow;
  slow.bytes_per_second = 20 * 1024;  // 15 s for the file: killed long before
  server.SetBehaviour("/slow.msi", slow);
  test_support::WriteFile(root / "served/slow.msi", content);
  const pid_t child = StartDownloadInAChild(server.Url("/slow.msi"), root / "out/slow.msi");
  ASSERT_GT(child, 0);
  for (int i = 0; i < 200 && PartialFilesIn(root / "out", ".slow.msi.").empty(); ++i) usleep(50 * 1000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const auto leftovers = PartialFilesIn(root / "out", ".slow.msi.");
  ASSERT_EQ(leftovers.size(), 1u) << "a killed download leaves its partial file";

  // A download in progress in another process keeps its file; files of the
  // user that merely look alike are never touched.
  const std::string living = ".other.msi.Ab3dE9.part";
  test_support::WriteFile(root / ("out/" + living), "in progress");
  const int held = open((root / ("out/" + living)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::vector<std::string> users = {"notes.part", ".notes.part", ".a.msi.ab.part", ".a.msi.ab-cd!.part"};
  for (const auto& name : users) test_support::WriteFile(root / ("out/" + name), "mine");

  ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
  auto expected = users;
  expected.push_back(living);
  expected.push_back("Tessaly20.msi");
  std::sort(expected.begin(), expected.end());
  auto names = FolderNames(root / "out");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);

  // Once its process is gone, its file is a leftover too.
  close(held);
  ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
  EXPECT_TRUE(PartialFilesIn(root / "out", ".other.msi.").empty());
}

}  // namespace
}  // namespace urlmon_test
