// Canonical URLs: the table of cases, and the buffer contract for results
// that do not fit (locations past 2,083 characters).
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "win/urlmon.h"

namespace {

TEST(InternetCanonicalizeUrl, CanonicalForms) {
  struct Case {
    std::u16string url;
    std::u16string canonical;
  };
  const Case cases[] = {
      {u"http://h/tests/../tests", u"http://h/tests"},
      {u"http://h/tests/..", u"http://h/"},
      {u"http://h/a/./b/../c.msi", u"http://h/a/c.msi"},
      {u"HTTP://Example.COM/Files/A.msi", u"http://example.com/Files/A.msi"},
      {u"http://example.com", u"http://example.com/"},
      {u"  http://h/a b.msi \t", u"http://h/a%20b.msi"},
      {u"http://h/a%20b.msi", u"http://h/a%20b.msi"},
      {u"http://h\\files\\a.msi", u"http://h/files/a.msi"},
      {u"http://h/x?q=a b&r=../c", u"http://h/x?q=a%20b&r=../c"},
      {u"http://User:Pw@H:8080/a", u"http://User:Pw@h:8080/a"},
      {u"https://h/\u00e4.msi", u"https://h/%C3%A4.msi"},
      {u"http://h/<\"{}|^`>", u"http://h/%3C%22%7B%7D%7C%5E%60%3E"},
      {u"ftp://h/../../a", u"ftp://h/a"},
      {u"file:///tmp/a b.msi", u"file:///tmp/a b.msi"},
      {u"C:\\dir\\file.msi", u"file://C:\\dir\\file.msi"},
      {u"\\\\server\\share\\f.msi", u"file://\\\\server\\share\\f.msi"},
      {u"/tmp/dl/Tessaly20.msi", u"file:///tmp/dl/Tessaly20.msi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.url));
    char16_t buffer[win::INTERNET_MAX_URL_LENGTH];
    win::DWORD length = win::INTERNET_MAX_URL_LENGTH;
    ASSERT_TRUE(win::InternetCanonicalizeUrlW(c.url.c_str(), buffer, &length, 0));
    EXPECT_EQ(common::ToUtf8(buffer), common::ToUtf8(c.canonical));
    EXPECT_EQ(length, c.canonical.size());
  }
}

// A 2083-character URL fits with its terminator, and one more character does not. A refusal
// returns FALSE with ERROR_INSUFFICIENT_BUFFER, sets length to the size needed including the
// terminator, and leaves an empty string. The 16 extra '#' show any write past the declared
// length.
TEST(InternetCanonicalizeUrl, ResultsThatDoNotFitAreRefusedWithoutOverrun) {
  struct Case {
    std::size_t path_length;
    bool fits;
  };
  const std::u16string prefix = u"http://h/";
  const Case cases[] = {
      {2083 - prefix.size(), true},
      {2084 - prefix.size(), false},
      {5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path_length);
    const std::u16string url = prefix + std::u16string(c.path_length, u'a');
    std::u16string buffer(win::INTERNET_MAX_URL_LENGTH + 16, u'#');
    win::DWORD length = win::INTERNET_MAX_URL_LENGTH;
    win::SetLastError(0);
    EXPECT_EQ(win::InternetCanonicalizeUrlW(url.c_str(), buffer.data(), &length, 0), c.fits ? win::TRUE : win::FALSE);
    EXPECT_EQ(buffer[win::INTERNET_MAX_URL_LENGTH], u'#');  // nothing past the buffer
    if (c.fits) {
      EXPECT_EQ(length, url.size());
    } else {
      EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(length, url.size() + 1);
      EXPECT_EQ(buffer[0], u'\0');
    }
  }
  char16_t buffer[8];
  win::DWORD length = 8;
  // A null URL fails with ERROR_INVALID_PARAMETER, and a null length pointer is refused too.
  EXPECT_FALSE(win::InternetCanonicalizeUrlW(nullptr, buffer, &length, 0));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(win::InternetCanonicalizeUrlW(u"http://h/", buffer, nullptr, 0));
}

}  // namespace
