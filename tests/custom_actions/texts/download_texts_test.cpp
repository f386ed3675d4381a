// The texts of the download actions: sizes with the user's number format,
// locations, file names and the failure texts.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "custom_actions/download_texts.h"
#include "tests/support/test_support.h"

namespace {

using namespace custom_actions;

// Each test gets its own machine root, and LC_ALL=C makes the decimal separator '.' in the
// expected texts.
class DownloadTexts : public ::testing::Test {
 protected:
  test_support::TempDir root;
  test_support::ScopedEnv machine{"WINHOST_ROOT", root.path()};
  test_support::ScopedEnv locale{"LC_ALL", "C"};
};

TEST_F(DownloadTexts, SizesTakeTheUnitOfTheReference) {
  const struct {
    std::uint32_t count, reference;
    const char16_t* text;
  } cases[] = {
      {1536, 3145728, u"0.00 MB"},
      {512, 512, u"512.0 bytes"},
      {512, 0, u"512.0 bytes"},
      {0, 0, u"0.0 bytes"},
      {1536, 0, u"1.5 KB"},
      {1023, 1024, u"1.0 KB"},
      {3145728, 0, u"3.00 MB"},
      {1610612736, 0, u"1.50 GB"},
      {1073741824, 4294967295u, u"1.00 GB"},
      {2048, 2000000, u"0.00 MB"},
      {2048, 1000000, u"2.0 KB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeText(c.count, c.reference), c.text) << c.count << " of " << c.reference << " gave "
                                                      << common::ToUtf8(SizeText(c.count, c.reference));
}

// The text after the last '/' or '\' is taken. A trailing backslash stays with the component
// before it, so "C:\dir\" gives "dir\".
TEST_F(DownloadTexts, LastComponents) {
  const struct {
    const char16_t* location;
    const char16_t* last;
  } cases[] = {
      {u"http://host/files/Tessaly20.msi", u"Tessaly20.msi"},
      {u"C:\\dir\\file.msi", u"file.msi"},
      {u"C:\\dir\\", u"dir\\"},
      {u"file.msi", u"file.msi"},
      {u"/tmp/x/a.msi", u"a.msi"},
  };
  for (const auto& c : cases) EXPECT_EQ(LastComponent(c.location), c.last) << common::ToUtf8(c.location);
}

// The last component is percent-decoded, so "%41" gives "A", and the result is quoted only when it
// holds a blank.
TEST_F(DownloadTexts, FileNamesAreUnescapedAndQuotedWhenTheyHoldBlanks) {
  const struct {
    const char16_t* location;
    const char16_t* name;
  } cases[] = {
      {u"http://127.0.0.1:8080/files/a%20b.msi", u"\"a b.msi\""},
      {u"http://127.0.0.1:8080/files/Tessaly20.msi", u"Tessaly20.msi"},
      {u"file:///tmp/d/x%41.msi", u"xA.msi"},
      {u"C:\\dir\\file.msi", u"file.msi"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.location), c.name) << common::ToUtf8(c.location);
}

// The 5000-character name is cut to at most 2083 characters, and only 'a's remain, so neither the
// host nor ".msi" leaks into the cut name.
TEST_F(DownloadTexts, OverlongLocationsAreCutNotOverrun) {
  const std::u16string location = u"http://host/" + std::u16string(5000, u'a') + u".msi";
  const std::u16string name = FileNameOf(location);
  EXPECT_LE(name.size(), 2083u);
  EXPECT_EQ(name.find_first_not_of(u'a'), std::u16string::npos);
}

// For http and https the source is the host. For a file URL it is everything up to the last
// separator, and for a plain path the folder without its trailing backslash. A bare name has no
// source.
TEST_F(DownloadTexts, SourcesOfLocations) {
  const struct {
    const char16_t* location;
    const char16_t* source;
  } cases[] = {
      {u"http://127.0.0.1:8080/files/Tessaly20.msi", u"127.0.0.1"},
      {u"https://Example.org/f/x.msi", u"Example.org"},
      {u"file:///tmp/dir/x.msi", u"file:///tmp/dir/"},
      {u"file://C:\\dir\\x.msi", u"file://C:\\dir\\"},
      {u"C:\\dir\\x.msi", u"C:\\dir"},
      {u"x.msi", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SourceText(c.location), c.source) << common::ToUtf8(c.location) << " gave "
                                                << common::ToUtf8(SourceText(c.location));
}

// Each of these internet codes has its own sentence after "Setup could not download U.".
TEST_F(DownloadTexts, ErrorTextForEachInternetCode) {
  const struct {
    std::uint32_t result;
    const char16_t* text;
  } cases[] = {
      {0x800C0003, u"Setup could not download U.  An Internet session could not be established."},
      {0x800C0004, u"Setup could not download U.  An attempt to connect to the Internet failed."},
      {0x800C0005, u"Setup could not download U.  The server was not found."},
      {0x800C0006, u"Setup could not download U.  The file was not found."},
      {0x800C0008, u"Setup could not download U.  The connection was interrupted."},
      {0x800C000B, u"Setup could not download U.  The Internet connection has timed out."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DownloadErrorText(static_cast<win::HRESULT>(c.result), u"U"), c.text) << std::hex << c.result;
}

// A code outside the table is shown as eight uppercase hex digits followed by the system's text in
// parentheses. The lowercase 0x800c000e therefore appears as "800C000E".
TEST_F(DownloadTexts, OtherFailuresShowTheCodeAndTheSystemText) {
  const auto result = static_cast<win::HRESULT>(0x80070005);
  const std::u16string system = SystemMessageText(result);
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(DownloadErrorText(result, u"U"),
            u"Setup could not download U.  The download failed with error code 80070005 (" + system + u").");
  const std::u16string lower = DownloadErrorText(static_cast<win::HRESULT>(0x800c000e), u"U");
  EXPECT_NE(lower.find(u"error code 800C000E ("), std::u16string::npos) << common::ToUtf8(lower);
}

}  // namespace
