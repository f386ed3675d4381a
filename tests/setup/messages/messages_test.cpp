// Texts from the string table and the system, ReportError's classification,
// the usage box and the setup-lock probe, as the scripted user sees them.
#include <gtest/gtest.h>

#include "common/handle.h"
#include "setup/setup_util.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/setup_test_support.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

using setup_test::Narrow;
using setup_test::Wide;

// Caption every box in these tests must carry. It is also the text of resource string 1003 with
// "Tessaly 2.0" inserted, as the first row of the expansion table checks.
constexpr char kTitle[] = "Setup Tessaly 2.0";
// Exact text of the usage box, with lines joined by "\n" and no trailing newline.
// setup_process_test.cpp compares against an identical copy, so a change to the usage text must
// reach both.
constexpr char kUsage[] =
    "Usage:\n"
    "  /?  Show this dialog\n"
    "  /a  Perform an administrative install.\n"
    "  /d  <path> Download to the specified folder.\n"
    "  /l  [[<path>]filename|*[.ext]] Log installation to path/filename.";

// Each test gets a fresh ScratchMachine whose Boxes() holds only the boxes shown during that test.
// Tests that loop over cases build their own machine per case instead.
class MessagesTest : public ::testing::Test {
 protected:
  setup_test::ScratchMachine machine;
};

// Edge cases in the table: fewer inserts than placeholders leave the missing ones empty (1004 with
// one insert gives "from .  ... copy  to ?"). A "%" inside an insert is copied literally ("100%
// sure"). An unknown id (999) and id 1013 both give an empty string.
TEST_F(MessagesTest, ResourceStringsAreExpandedWithTheirInserts) {
  const struct {
    win::UINT id;
    std::vector<std::u16string> inserts;
    std::string text;
  } cases[] = {
      {1003, {u"Tessaly 2.0"}, kTitle},
      {1006, {u"Tessaly 1.5", u"1.5.0.10"},
       "A different version of Tessaly 1.5 is already installed.  It must be removed before this version can be "
       "installed.  Do you want to uninstall it now?"},
      {1004, {u"Tessaly", u"D:\\old\\", u"Tessaly20.msi", u"C:\\Program Files\\Tessaly\\Setup"},
       "Tessaly was originally installed from D:\\old\\.  Do you want to copy Tessaly20.msi to C:\\Program "
       "Files\\Tessaly\\Setup?"},
      {1004, {u"Tessaly"}, "Tessaly was originally installed from .  Do you want to copy  to ?"},
      {1005, {u"C:\\Downloads"}, "The folder 'C:\\Downloads' doesn't exist.  Do you want to create it?"},
      {1007, {}, "Usage:"},
      {1011, {}, "<path> Download from the specified path."},
      {1003, {u"100% sure"}, "Setup 100% sure"},
      {999, {u"x"}, ""},
      {1013, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<std::u16string_view> views(c.inserts.begin(), c.inserts.end());
    std::u16string text;
    // FormatResourceString takes its inserts as a braced list, so the insert count picks the call.
    // The default branch passes exactly four, matching the largest case in the table.
    switch (views.size()) {
      case 0: text = setup::FormatResourceString(c.id); break;
      case 1: text = setup::FormatResourceString(c.id, {views[0]}); break;
      case 2: text = setup::FormatResourceString(c.id, {views[0], views[1]}); break;
      default: text = setup::FormatResourceString(c.id, {views[0], views[1], views[2], views[3]}); break;
    }
    EXPECT_EQ(Narrow(text), c.text);
  }
}

// The manifest asks for the highest rights the user can obtain.
TEST_F(MessagesTest, ExecutableCarriesItsManifest) {
  // With a null module, FindResourceW searches the executable that started the process, so this
  // test binary must be linked with the setup's resources.
  const win::HRSRC found = win::FindResourceW(nullptr, win::MAKEINTRESOURCEW(1), win::RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(win::LockResource(win::LoadResource(nullptr, found)));
  ASSERT_NE(bytes, nullptr);
  // Resource data carries no terminator, so the string is built from SizeofResource's byte count.
  const std::string manifest(bytes, win::SizeofResource(nullptr, found));
  for (const char* part : {"name=\"Marrowby.Tessaly.Setup\" version=\"2.0.6.106\"",
                           "processorArchitecture=\"x86\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                           "level=\"highestAvailable\" uiAccess=\"false\""})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  // The product configures itself: neither optional configuration resource.
  for (const win::WORD id : {1001, 1002})
    EXPECT_EQ(win::FindResourceW(nullptr, win::MAKEINTRESOURCEW(id), win::RT_RCDATA), nullptr) << id;
}

// String 1006 receives the version as its second insert but has no placeholder that uses it.
TEST_F(MessagesTest, RemovalPromptNamesTheProductButNeverItsVersion) {
  const std::u16string text = setup::FormatResourceString(1006, {u"Tessaly 1.5", u"1.5.0.10"});
  EXPECT_NE(text.find(u"Tessaly 1.5"), std::u16string::npos);
  EXPECT_EQ(text.find(u"1.5.0.10"), std::u16string::npos);
}

// Only the low 16 bits select the message. 0x80070652 has low bits 0x0652 = 1618, so the bare 1618
// and 0x800A0652 from another facility give the same text. 0x8007FFFF has low bits 65535, which
// has no system text, so the result is empty.
TEST_F(MessagesTest, SystemTextUsesOnlyTheLowSixteenBits) {
  const std::u16string running = setup::GetSystemErrorText(static_cast<win::HRESULT>(0x80070652));
  EXPECT_NE(running.find(u"Another installation"), std::u16string::npos) << Narrow(running);
  EXPECT_EQ(setup::GetSystemErrorText(1618), running);
  EXPECT_EQ(setup::GetSystemErrorText(static_cast<win::HRESULT>(0x800A0652)), running);
  EXPECT_EQ(setup::GetSystemErrorText(static_cast<win::HRESULT>(0x8007FFFF)), u"");
}

// Which box ReportError is expected to show for a case; None means nothing is shown.
enum class Box { None, Information, Error };

// hr is passed to ReportError, result is its expected return value, and box is the expected box.
struct ReportCase {
  win::HRESULT hr;
  win::HRESULT result;
  Box box;
};

// Packs a code the way facility-7 failure HRESULTs are laid out, e.g. Win32(1618) = 0x80070000 |
// 0x652 = 0x80070652. This is correct only for codes below 0x10000.
constexpr win::HRESULT Win32(win::DWORD code) { return static_cast<win::HRESULT>(0x80070000u | code); }

// Three outcomes, decided by the low bits alone: return 0 with no box, return 0 with an
// information box, or return hr unchanged with an error box. The 0x800A0642 and 0x80040BC2 rows
// show the facility is ignored. The last row returns hr yet shows nothing, because its code has no
// system text.
const ReportCase kReportCases[] = {
    {Win32(1602), 0, Box::None},
    {Win32(1235), 0, Box::None},
    {Win32(1223), 0, Box::None},
    {static_cast<win::HRESULT>(0x800A0642), 0, Box::None},  // another facility, low bits 1602
    {Win32(3010), 0, Box::Information},
    {Win32(3011), 0, Box::Information},
    {Win32(1641), 0, Box::Information},
    {static_cast<win::HRESULT>(0x80040BC2), 0, Box::Information},  // another facility, low bits 3010
    {Win32(1618), Win32(1618), Box::Error},
    {Win32(1638), Win32(1638), Box::Error},
    {Win32(5), Win32(5), Box::Error},
    {Win32(160), Win32(160), Box::Error},
    {static_cast<win::HRESULT>(0x8007FFFF), static_cast<win::HRESULT>(0x8007FFFF), Box::None},  // no system text
};

// Runs every case both loud and quiet: quiet suppresses the box but must not change the returned
// value.
TEST(ReportError, ClassifiesByTheLowBitsAndShowsTheSystemText) {
  for (const bool quiet : {false, true}) {
    for (const ReportCase& c : kReportCases) {
      SCOPED_TRACE(testing::Message() << std::hex << "hr 0x" << static_cast<std::uint32_t>(c.hr) << " quiet " << quiet);
      // A new machine per iteration keeps Boxes() limited to this single ReportError call.
      setup_test::ScratchMachine machine;
      setup::CTessalySetupRun run;
      run.Title = Wide(kTitle);

      EXPECT_EQ(run.ReportError(c.hr, quiet), c.result);

      const auto boxes = machine.Boxes();
      if (quiet || c.box == Box::None) {
        EXPECT_TRUE(boxes.empty());
        continue;
      }
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].kind, "messagebox");
      EXPECT_EQ(boxes[0].caption, kTitle);
      EXPECT_EQ(boxes[0].style, c.box == Box::Information ? 0x40 : 0x10);
      EXPECT_FALSE(boxes[0].text.empty());
      // Information boxes also carry the system text of the original hr, not a string-table
      // message.
      EXPECT_EQ(boxes[0].text, Narrow(setup::GetSystemErrorText(c.hr)));
    }
  }
}

// With a null owner window, the usage box is still an information box (style 0x40) with the run's
// title as caption.
TEST_F(MessagesTest, UsageBoxListsFourOptions) {
  setup::CTessalySetupRun run;
  run.Title = Wide(kTitle);
  run.ShowUsage(nullptr);
  const auto boxes = machine.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kTitle);
  EXPECT_EQ(boxes[0].style, 0x40);
  EXPECT_EQ(boxes[0].text, kUsage);
}

// "/?" alone succeeds. An unknown word, "/?" followed by another word, or "/d" without its path
// each return Win32(160). In every case Flags is exactly SETUP_SHOW_USAGE, the title comes from
// the string table, and one usage box appears.
TEST_F(MessagesTest, InitializeShowsUsageForHelpAndBadWordsOnly) {
  const struct {
    std::vector<std::u16string> words;
    win::HRESULT hr;
  } cases[] = {
      {{u"setup", u"/?"}, 0},
      {{u"setup", u"foo"}, Win32(160)},
      {{u"setup", u"/?", u"/a"}, Win32(160)},
      {{u"setup", u"/d"}, Win32(160)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.words.back()));
    // Uses its own machine per case; the fixture's machine stays unused in this test.
    setup_test::ScratchMachine scratch;
    setup::CTessalySetupRun run;
    run.UseArguments(c.words);
    EXPECT_EQ(run.Initialize(), c.hr);
    EXPECT_EQ(run.Flags, setup::SETUP_SHOW_USAGE);
    EXPECT_EQ(Narrow(run.Title), kTitle);
    const auto boxes = scratch.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kUsage);
    EXPECT_EQ(boxes[0].style, 0x40);
  }
}

// Runs without the lock first: "/a" initializes with no box. The block ends the run before the
// mutex below is created.
TEST_F(MessagesTest, InitializeRefusesWhileTheSetupLockIsHeld) {
  {
    setup::CTessalySetupRun run;
    run.UseArguments({u"setup", u"/a"});
    EXPECT_EQ(run.Initialize(), 0);
    EXPECT_EQ(run.Flags, setup::SETUP_ADMIN_INSTALL);
    EXPECT_TRUE(machine.Boxes().empty());
  }
  // Held by this process with initial ownership, so Initialize's probe sees setup as running. It
  // returns Win32(1618) and shows one error box with that code's system text.
  const common::MutexHandle lock(
      win::CreateMutexW(nullptr, win::TRUE, u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}"));
  ASSERT_TRUE(lock.IsValid());
  setup::CTessalySetupRun run;
  run.UseArguments({u"setup"});
  EXPECT_EQ(run.Initialize(), Win32(1618));
  const auto boxes = machine.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kTitle);
  EXPECT_EQ(boxes[0].style, 0x10);
  EXPECT_EQ(boxes[0].text, Narrow(setup::GetSystemErrorText(Win32(1618))));
}

TEST_F(MessagesTest, SetupLockNameFollowsTheSystemVersion) {
  const struct {
    const char* version;
    const char16_t* held;
    bool running;
  } cases[] = {
      {"10.0", u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}", true},
      {"5.1", u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}", true},
      {"4.0", u"_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}", true},
      {"10.0", u"_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CB}", false},
      {"4.0", nullptr, false},
      {"10.0", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    test_support::ScopedEnv version("WINHOST_VERSION", c.version);
    // Declared inside the loop so each case's mutex is closed before the next case probes.
    common::MutexHandle lock;
    if (c.held) lock = win::CreateMutexW(nullptr, win::TRUE, c.held);
    EXPECT_EQ(setup::IsSetupRunning(), c.running);
  }
  // The probe itself leaves nothing behind that a later probe would see.
  EXPECT_FALSE(setup::IsSetupRunning());
}

}  // namespace
