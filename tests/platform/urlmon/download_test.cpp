// Downloads that work: what lands on disk and what the callback hears, for
// http, file: URLs and paths, resumed transfers, the cache, a proxy with a
// login, and https with a trusted certificate.
#include "tests/platform/urlmon/download_fixture.h"

namespace urlmon_test {
namespace {

using test_support::Behaviour;
using test_support::ReadFile;

// The first report names the host being looked up, and every later report carries the full URL and
// the total. The test holds the callback's one reference. A peak of 2 with a final count of 1
// means the service held at most one extra reference at a time and released every one it took.
TEST_F(DownloadTest, HttpDownloadReportsHostThenDataAndKeepsOneReference) {
  const std::string url = server.Url("/Tessaly20.msi");
  ASSERT_EQ(Download(url, root / "out/Tessaly20.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), content);
  ExpectOutputFolderHolds({"Tessaly20.msi"});

  // Four reports are needed for the checks below: the host lookup, the begin, at least one more
  // report, and the end.
  ASSERT_GE(callback.reports.size(), 4u);
  EXPECT_EQ(callback.reports.front().status, win::BINDSTATUS_FINDINGRESOURCE);
  EXPECT_EQ(callback.reports.front().text, u"127.0.0.1");
  EXPECT_EQ(callback.reports[1].status, win::BINDSTATUS_BEGINDOWNLOADDATA);
  EXPECT_EQ(callback.Count(win::BINDSTATUS_BEGINDOWNLOADDATA), 1);
  EXPECT_EQ(callback.Count(win::BINDSTATUS_ENDDOWNLOADDATA), 1);
  const Report& end = callback.reports.back();
  EXPECT_EQ(end.status, win::BINDSTATUS_ENDDOWNLOADDATA);
  // kSize is 300 * 1024 = 307200 bytes, so the last report must show 307200 of 307200.
  EXPECT_EQ(end.progress, kSize);
  EXPECT_EQ(end.total, kSize);
  win::ULONG last = 0;
  for (const auto& r : callback.reports) {
    // The host lookup is skipped because its text is the host rather than the URL, and its
    // progress and total are not checked.
    if (r.status == win::BINDSTATUS_FINDINGRESOURCE) continue;
    EXPECT_EQ(r.text, Wide(url));
    EXPECT_EQ(r.total, kSize);
    EXPECT_GE(r.progress, last);
    last = r.progress;
  }
  EXPECT_EQ(callback.starts, 1);
  EXPECT_EQ(callback.stops, 1);
  EXPECT_EQ(callback.stop_result, win::S_OK);
  EXPECT_EQ(callback.references, 1u);
  EXPECT_EQ(callback.peak_references, 2u);
}

// Each file is reached both as a file: URL and as a plain path. The URL spells the space as %20,
// while the path keeps it literal. Both are read locally, so no host lookup is reported, yet the
// data reports match those of http and name the location exactly as given.
TEST_F(DownloadTest, LocalFilesByUrlAndPath) {
  const std::string source = root / "served/Tessaly20.msi";
  test_support::WriteFile(root / "served/a b.msi", "spaced");
  struct Case {
    std::string location;
    std::string expected;
  };
  const Case cases[] = {
      {"file://" + source, content},
      {source, content},
      {"file://" + root.path() + "/served/a%20b.msi", "spaced"},
      {root / "served/a b.msi", "spaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // Reports are cleared so that Count and back() see only this case. Every case writes the same
    // target, so the folder ends with one file.
    callback.reports.clear();
    ASSERT_EQ(Download(c.location, root / "out/copy.msi"), win::S_OK);
    EXPECT_EQ(ReadFile(root / "out/copy.msi"), c.expected);
    EXPECT_EQ(callback.Count(win::BINDSTATUS_FINDINGRESOURCE), 0);
    EXPECT_EQ(callback.Count(win::BINDSTATUS_BEGINDOWNLOADDATA), 1);
    ASSERT_FALSE(callback.reports.empty());
    EXPECT_EQ(callback.reports.back().status, win::BINDSTATUS_ENDDOWNLOADDATA);
    EXPECT_EQ(callback.reports.back().text, Wide(c.location));
  }
  ExpectOutputFolderHolds({"copy.msi"});
}

// When the server sends no length, the total is reported as 0 while progress still ends at 307200.
// An empty body still creates the target and gives exactly the three statuses lookup, begin and
// end, with no data report between them.
TEST_F(DownloadTest, UnknownLengthAndEmptyFiles) {
  Behaviour unknown;
  unknown.no_length = true;
  server.SetBehaviour("/Tessaly20.msi", unknown);
  ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/a.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/a.msi"), content);
  // Index 1 is the begin report that follows the host lookup.
  EXPECT_EQ(callback.reports[1].total, 0u);
  EXPECT_EQ(callback.reports.back().progress, kSize);

  test_support::WriteFile(root / "served/empty.msi", "");
  callback.reports.clear();
  ASSERT_EQ(Download(server.Url("/empty.msi"), root / "out/empty.msi"), win::S_OK);
  EXPECT_TRUE(test_support::FileExists(root / "out/empty.msi"));
  EXPECT_EQ(callback.Statuses(), (std::vector<win::ULONG>{win::BINDSTATUS_FINDINGRESOURCE,
                                                          win::BINDSTATUS_BEGINDOWNLOADDATA,
                                                          win::BINDSTATUS_ENDDOWNLOADDATA}));
}

// The server cuts the connection after 100000 bytes, twice. Three requests are therefore needed:
// the first without a Range, then one from 100000, then one from 200000 that delivers the
// remaining 107200 bytes. The callback must still see one begin, a total of 307200 throughout, and
// progress that never falls back.
TEST_F(DownloadTest, ABrokenConnectionIsResumedAndLooksLikeOneTransfer) {
  Behaviour drops;
  drops.drop_after = 100 * 1000;
  drops.drop_times = 2;
  server.SetBehaviour("/Tessaly20.msi", drops);
  ASSERT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), content);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].range, "");
  EXPECT_EQ(requests[1].range, "bytes=100000-");
  EXPECT_EQ(requests[2].range, "bytes=200000-");
  EXPECT_EQ(callback.Count(win::BINDSTATUS_BEGINDOWNLOADDATA), 1);
  win::ULONG last = 0;
  for (const auto& r : callback.reports) {
    if (r.status == win::BINDSTATUS_FINDINGRESOURCE) continue;
    EXPECT_EQ(r.total, kSize);
    EXPECT_GE(r.progress, last);
    last = r.progress;
  }
}

// Each case answers E_ABORT at a different status. The in-flight case slows the server to 200000
// bytes per second so that a report at or past 20000 bytes comes before the end. Whatever the
// moment, the call returns E_ABORT, the stop carries it, references are back to one, and the
// output folder stays empty.
TEST_F(DownloadTest, AbortFromTheCallbackStopsAndLeavesNothing) {
  struct Case {
    const char* name;
    win::ULONG status;
    win::ULONG at_bytes;
    bool slow;
  };
  const Case cases[] = {
      {"at the first data, as a probe does", win::BINDSTATUS_BEGINDOWNLOADDATA, 0, false},
      {"in flight", win::BINDSTATUS_DOWNLOADINGDATA, 20000, true},
      {"at the end", win::BINDSTATUS_ENDDOWNLOADDATA, 0, false},
      {"before connecting", win::BINDSTATUS_FINDINGRESOURCE, 0, false},
  };
  Behaviour slow;
  slow.bytes_per_second = 200 * 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Behaviour{} sets the path back to plain serving, so the slow setting of one case does not
    // carry into the next.
    server.SetBehaviour("/Tessaly20.msi", c.slow ? slow : Behaviour{});
    callback.abort_status = c.status;
    callback.abort_at_bytes = c.at_bytes;
    EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::E_ABORT);
    EXPECT_EQ(callback.stop_result, win::E_ABORT);
    EXPECT_EQ(callback.references, 1u);
    ExpectOutputFolderHolds({});
  }
  // abort_at_bytes keeps 0 from the last case, so a local source is aborted at its first
  // BEGINDOWNLOADDATA report.
  for (const char* location : {"file", "path"}) {
    SCOPED_TRACE(location);
    callback.abort_status = win::BINDSTATUS_BEGINDOWNLOADDATA;
    const std::string source = root / "served/Tessaly20.msi";
    EXPECT_EQ(Download(std::string(location) == "file" ? "file://" + source : source, root / "out/x.msi"), win::E_ABORT);
    ExpectOutputFolderHolds({});
  }
}

// An exception thrown from OnProgress on the first data report must end in a failed HRESULT rather
// than escape the call; which failure code is not fixed.
TEST_F(DownloadTest, ACallbackThatThrowsStopsTheTransferCleanly) {
  callback.throw_on_data = true;
  EXPECT_TRUE(win::FAILED(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi")));
  EXPECT_EQ(callback.references, 1u);
  ExpectOutputFolderHolds({});
}

// A missing file gives INET_E_OBJECT_NOT_FOUND and leaves the older target untouched. Only a
// complete download replaces it, and nothing else is left beside it.
TEST_F(DownloadTest, AnExistingTargetIsReplacedOnlyBySuccess) {
  test_support::WriteFile(root / "out/Tessaly20.msi", "older");
  EXPECT_EQ(Download(server.Url("/missing.msi"), root / "out/Tessaly20.msi"), win::INET_E_OBJECT_NOT_FOUND);
  EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), "older");
  EXPECT_EQ(Download(server.Url("/Tessaly20.msi"), root / "out/Tessaly20.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/Tessaly20.msi"), content);
  ExpectOutputFolderHolds({"Tessaly20.msi"});
}

TEST_F(DownloadTest, RedirectsAreFollowed) {
  Behaviour moved;
  moved.redirect_to = "/Tessaly20.msi";
  server.SetBehaviour("/old/Tessaly20.msi", moved);
  ASSERT_EQ(Download(server.Url("/old/Tessaly20.msi"), root / "out/a.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/a.msi"), content);
}

// The URL with /files/../ and the plain URL name the same resource, so a query on the plain one
// must see the entry made through the other. QUERY_IS_CACHED writes a 4-byte DWORD and sets size
// to 4. The preset 7 shows that the answer 0 is actually written.
TEST_F(DownloadTest, CacheDownloadsAndCacheQueries) {
  const std::u16string url = Wide(server.Url("/files/../Tessaly20.msi"));
  const std::u16string same_url = Wide(server.Url("/Tessaly20.msi"));
  win::DWORD cached = 7, size = 0;
  ASSERT_EQ(win::CoInternetQueryInfo(same_url.c_str(), win::QUERY_IS_CACHED, 0, &cached, 4, &size, 0), win::S_OK);
  EXPECT_EQ(cached, 0u);
  EXPECT_EQ(size, 4u);

  char16_t small[8];
  // A buffer of 8 characters is too short for the cache path, and the call must refuse it with
  // E_OUTOFMEMORY.
  EXPECT_EQ(win::URLDownloadToCacheFileW(nullptr, url.c_str(), small, 8, 0, &callback), win::E_OUTOFMEMORY);
  char16_t path[win::MAX_PATH];
  ASSERT_EQ(win::URLDownloadToCacheFileW(nullptr, url.c_str(), path, win::MAX_PATH, 0, &callback), win::S_OK);
  const std::string cache_file = common::ToUtf8(path);
  // rfind(prefix, 0) == 0 is a starts-with test: the cached file must lie under the XDG_CACHE_HOME
  // the fixture set. It must also end in the 14 characters /Tessaly20.msi.
  EXPECT_EQ(cache_file.rfind(root.path() + "/cache/", 0), 0u) << cache_file;
  EXPECT_EQ(cache_file.substr(cache_file.size() - 14), "/Tessaly20.msi");
  EXPECT_EQ(ReadFile(cache_file), content);

  ASSERT_EQ(win::CoInternetQueryInfo(same_url.c_str(), win::QUERY_IS_CACHED, 0, &cached, 4, &size, 0), win::S_OK);
  EXPECT_EQ(cached, 1u);
  // A 2-byte buffer cannot hold the DWORD, which gives E_FAIL. Option 1 is expected to be answered
  // INET_E_QUERYOPTION_UNKNOWN.
  EXPECT_EQ(win::CoInternetQueryInfo(same_url.c_str(), win::QUERY_IS_CACHED, 0, &cached, 2, &size, 0), win::E_FAIL);
  EXPECT_EQ(win::CoInternetQueryInfo(same_url.c_str(), 1, 0, &cached, 4, &size, 0), win::INET_E_QUERYOPTION_UNKNOWN);

  // A failed fetch of another URL leaves no entry behind.
  const std::u16string missing = Wide(server.Url("/missing.msi"));
  EXPECT_EQ(win::URLDownloadToCacheFileW(nullptr, missing.c_str(), path, win::MAX_PATH, 0, &callback),
            win::INET_E_OBJECT_NOT_FOUND);
  ASSERT_EQ(win::CoInternetQueryInfo(missing.c_str(), win::QUERY_IS_CACHED, 0, &cached, 4, &size, 0), win::S_OK);
  EXPECT_EQ(cached, 0u);
}

// The fault server also acts as the proxy, so the request for an .invalid host never needs a name
// lookup. The right login succeeds, while a wrong or missing one gives
// INET_E_AUTHENTICATION_REQUIRED. The host lookup report still names the requested host, not the
// proxy.
TEST_F(DownloadTest, ProxyFromTheEnvironmentWithALogin) {
  server.RequireProxyLogin("setup", "s3cret");
  const std::string proxy = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string proxy_url;
    win::HRESULT result;
  };
  const Case cases[] = {
      {"http://setup:s3cret@" + proxy, win::S_OK},
      {"http://setup:wrong@" + proxy, win::INET_E_AUTHENTICATION_REQUIRED},
      {"http://" + proxy, win::INET_E_AUTHENTICATION_REQUIRED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy_url);
    test_support::ScopedEnv via("http_proxy", c.proxy_url);
    callback.reports.clear();
    EXPECT_EQ(Download("http://downloads.tessaly.invalid/Tessaly20.msi", root / "out/p.msi"), c.result);
    ASSERT_FALSE(callback.reports.empty());
    EXPECT_EQ(callback.reports.front().text, u"downloads.tessaly.invalid");
  }
  // The request to a proxy carries the absolute URL. Only the first case succeeds, and the two
  // failing cases leave p.msi as the first one wrote it.
  EXPECT_EQ(server.Requests().front().target, "http://downloads.tessaly.invalid/Tessaly20.msi");
  EXPECT_EQ(ReadFile(root / "out/p.msi"), content);
}

// At first the self-signed certificate is not trusted: the download fails with
// INET_E_SECURITY_PROBLEM before any request reaches the server, and nothing is left behind.
// Pointing CURL_CA_BUNDLE at the same certificate makes the same URL succeed.
TEST_F(DownloadTest, HttpsVerifiesTheCertificate) {
  const std::string cert = root / "cert.pem", key = root / "key.pem";
  ASSERT_TRUE(test_support::MakeSelfSignedCertificate(cert, key));
  test_support::HttpFaultServer tls_server(root / "served", cert, key);
  ASSERT_TRUE(tls_server.Start());
  const std::string url = tls_server.Url("/Tessaly20.msi");

  EXPECT_EQ(Download(url, root / "out/t.msi"), win::INET_E_SECURITY_PROBLEM);
  ExpectOutputFolderHolds({});
  EXPECT_TRUE(tls_server.Requests().empty());

  test_support::ScopedEnv trusted("CURL_CA_BUNDLE", cert);
  ASSERT_EQ(Download(url, root / "out/t.msi"), win::S_OK);
  EXPECT_EQ(ReadFile(root / "out/t.msi"), content);
}

}  // namespace
}  // namespace urlmon_test
