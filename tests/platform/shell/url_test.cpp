// URL unescaping, the file-URL test and host names.
#include <gtest/gtest.h>

#include "common/text.h"
#include "win/errors.h"
#include "win/shell.h"

namespace {

TEST(Urls, Unescape) {
  struct Case {
    std::u16string url;
    win::DWORD flags;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"file://fo%20o%5Ca/bar", 0, u"file://fo o\\a/bar"},
      {u"file://%24%25foobar", 0, u"file://$%foobar"},
      {u"file:///C:/Program%20Files", 0, u"file:///C:/Program Files"},
      {u"%G4 %4 % %e4%B8%AD +", 0, u"%G4 %4 % \u00E4\u00B8\u00AD +"},
      {u"Tessaly%2020.msi?a=%20#%20", win::URL_DONT_UNESCAPE_EXTRA_INFO, u"Tessaly 20.msi?a=%20#%20"},
      {u"%", 0, u"%"},
      {u"%4", 0, u"%4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.url));
    char16_t out[64];
    win::DWORD size = 64;
    std::u16string url = c.url;
    EXPECT_EQ(win::UrlUnescapeW(url.data(), out, &size, c.flags), win::S_OK);
    EXPECT_EQ(std::u16string(out), c.expected);
    EXPECT_EQ(size, c.expected.size());
    EXPECT_EQ(win::UrlUnescapeW(url.data(), nullptr, nullptr, c.flags | win::URL_UNESCAPE_INPLACE), win::S_OK);
    EXPECT_EQ(std::u16string(url.c_str()), c.expected);
  }
  std::u16string url = u"a%20b";
  char16_t small[3];
  win::DWORD size = 3;
  EXPECT_EQ(win::UrlUnescapeW(url.data(), small, &size, 0), win::E_POINTER);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(win::UrlUnescapeW(url.data(), small, nullptr, 0), win::E_INVALIDARG);
}

TEST(Urls, IsFileUrl) {
  for (const char16_t* url : {u"file:", u"File:partial", u"file:partial", u"file:\\\\e:\\b\\c", u"file://e:/b/c"})
    EXPECT_TRUE(win::UrlIsW(url, win::URLIS_FILEURL)) << common::ToUtf8(url);
  for (const char16_t* url : {u"http:", u"c:\\foo", u"ftp://x", u"fil", u""})
    EXPECT_FALSE(win::UrlIsW(url, win::URLIS_FILEURL)) << common::ToUtf8(url);
  EXPECT_FALSE(win::UrlIsW(nullptr, win::URLIS_FILEURL));
}

TEST(Urls, HostName) {
  struct Case {
    const char16_t* url;
    win::HRESULT result;
    std::u16string host;
  };
  const Case cases[] = {
      {u"http://foo:bar@localhost:21/internal.php?query=x", win::S_OK, u"localhost"},
      {u"http://localhost:port/", win::S_OK, u"localhost"},
      {u"http://host:port:q", win::S_OK, u"host"},
      {u"http://user@host@q", win::S_OK, u"host@q"},
      {u"http://localhost\\index.html", win::S_OK, u"localhost"},
      {u"http:/\\localhost/index.html", win::S_OK, u"localhost"},
      {u"http:\\/localhost/index.html", win::S_OK, u"localhost"},
      {u"http://host?a:b@c:d", win::S_OK, u"host"},
      {u"http://host#a:b@c:d", win::S_OK, u"host"},
      {u"http:///index.html", win::S_OK, u""},
      {u"http://:", win::S_OK, u""},
      {u"http://@", win::S_OK, u""},
      {u"http:localhost/index.html", win::E_FAIL, u""},
      {u"http:/localhost/index.html", win::E_FAIL, u""},
      {u"file://hostname/", win::S_OK, u"hostname"},
      {u"file://h o s t/c:/windows/file", win::S_OK, u"h o s t"},
      {u"file://foo:bar@localhost:21/file?query=x", win::S_OK, u"foo:bar@localhost:21"},
      {u"file:///index.html", win::S_OK, u""},
      {u"file://c:\\index.htm", win::S_OK, u""},
      {u"file:some text", win::S_OK, u""},
      {u"index.htm", win::E_FAIL, u""},
      {u"about:", win::E_FAIL, u""},
      {u"mailto:", win::E_FAIL, u""},
      {u"foo://x/", win::E_FAIL, u""},
      {u"https://hostname/", win::S_OK, u"hostname"},
      {u"ftp://hostname/", win::S_OK, u"hostname"},
      {u"telnet://hostname/", win::S_OK, u"hostname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.url));
    char16_t buffer[64] = u"junk";
    win::DWORD size = 64;
    EXPECT_EQ(win::UrlGetPartW(c.url, buffer, &size, win::URL_PART_HOSTNAME, 0), c.result);
    if (c.result == win::S_OK) {
      EXPECT_EQ(std::u16string(buffer), c.host);
      EXPECT_EQ(size, c.host.size());
    }
  }
  char16_t buffer[4];
  win::DWORD size = 4;
  EXPECT_EQ(win::UrlGetPartW(u"http://localhost/", buffer, &size, win::URL_PART_HOSTNAME, 0), win::E_POINTER);
  EXPECT_EQ(size, 10u);
  char16_t kept[32];
  size = 32;
  EXPECT_EQ(win::UrlGetPartW(u"http://hostname/x", kept, &size, win::URL_PART_HOSTNAME, 1), win::S_OK);
  EXPECT_EQ(std::u16string(kept), u"http:hostname");
}

}  // namespace
