// The package's dialogs in whole installations (script mode): the progress
// dialog's row with its formatted title and texts, messages shown in the
// error dialog with only the buttons they ask for and their answer back to
// the sender, the closing dialogs, the levels that show no dialog, and
// dialog tables whose references dangle.
#include <sstream>
#include <vector>

#include "dialog_tables.h"
#include "install_fixture.h"
#include "win/errors.h"

namespace dialog_tests {
namespace {

// Splits on '\n' with getline; a final newline adds no empty line, and a '\r' would stay at the
// end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The transcript holds one JSON object per line; this keeps, in order, every line that contains
// `part` anywhere, such as "\"name\":\"ErrorDlg\"".
std::vector<std::string> RowsOf(const std::string& transcript, const std::string& part) {
  std::vector<std::string> rows;
  for (const std::string& line : Lines(transcript))
    if (line.find(part) != std::string::npos) rows.push_back(line);
  return rows;
}

// InstallTest with helpers for packages that carry the download dialogs and for reading their
// transcript rows.
class DialogInstall : public engine_test::InstallTest {
 protected:
  // Builds a new package on every call, with the dialog tables (their picture files written under
  // dir_) and the UI sequence that shows ProgressDlg.
  test_package::PackageBuilder DialogPackage() const {
    auto p = NewPackage();
    AddDownloadDialogs(p, dir_.path());
    AddDialogSequence(p);
    return p;
  }
  // Adds a custom action and schedules it in InstallExecuteSequence at `number` with no condition.
  // Most tests use type "1" with source "Actions"; type "19" shows `target` formatted as its
  // message and fails the install.
  static void Step(test_package::PackageBuilder& p, const std::string& action, const std::string& type,
                   const std::string& source, const std::string& target, const std::string& number) {
    p.Row("CustomAction", {action, type, source, target});
    p.Row("InstallExecuteSequence", {action, "", number});
  }
  // Returns "" when there is no ProgressDlg row, so EXPECT_EQ prints both rows instead of reading
  // from an empty vector.
  std::string ProgressRow() const {
    const auto rows = RowsOf(Transcript(), "\"name\":\"ProgressDlg\"");
    return rows.empty() ? "" : rows.front();
  }
};

// Each case installs once at full UI level and compares the whole ProgressDlg row, title and texts
// in tab order, with what DOWNLOADNAME formats to.
TEST_F(DialogInstall, TheProgressDialogShowsTheFormattedTitleAndTexts) {
  const struct {
    std::string command_line;
    std::string row;
  } cases[] = {
      {"DOWNLOADNAME=\"Tessaly 2.0\"",
       R"({"kind":"dialog","name":"ProgressDlg","title":"Tessaly 2.0 Setup","texts":["Status:",)"
       R"("Downloading Tessaly 2.0","","Please wait while the Setup Wizard downloads Tessaly 2.0."]})"},
      // The name left at its one blank: blanks stand where it would.
      {"",
       R"({"kind":"dialog","name":"ProgressDlg","title":"  Setup","texts":["Status:","Downloading  ","",)"
       R"("Please wait while the Setup Wizard downloads  ."]})"},
      // The title keeps ampersands (no-prefix); the text takes a single one as a key mark.
      {"DOWNLOADNAME=\"Fish && Chips & Co\"",
       R"({"kind":"dialog","name":"ProgressDlg","title":"Fish && Chips & Co Setup","texts":["Status:",)"
       R"("Downloading Fish && Chips & Co","","Please wait while the Setup Wizard downloads Fish & Chips  Co."]})"},
  };
  for (const auto& c : cases) {
    // Rows would pile up across cases, and ProgressRow takes the first one, so the transcript is
    // deleted before each install.
    std::remove((dir_ / "transcript.jsonl").c_str());
    ASSERT_EQ(Install(DialogPackage(), c.command_line, win::INSTALLUILEVEL_FULL), 0u) << Log();
    EXPECT_EQ(ProgressRow(), c.row) << Transcript();
    // A run that succeeds ends without UserExit or FatalError.
    EXPECT_TRUE(RowsOf(Transcript(), "\"name\":\"UserExit\"").empty()) << "no closing dialog after success";
    EXPECT_TRUE(RowsOf(Transcript(), "\"name\":\"FatalError\"").empty());
  }
}

// The ReadWrite action sends a warning, a user message and an error, which all go to ErrorDlg and
// none to a plain message box, along with progress rows at 40 and 55 percent.
TEST_F(DialogInstall, MessagesAreShownInTheErrorDialogAndTheProgressRowsFollowTheRun) {
  auto p = DialogPackage();
  // Scheduled at 200 in InstallExecuteSequence, after the UI sequence has shown ProgressDlg at
  // 1200.
  Step(p, "RW", "1", "Actions", "ReadWrite", "200");
  ASSERT_EQ(Install(p, "DOWNLOADNAME=\"Tessaly 2.0\"", win::INSTALLUILEVEL_FULL), 0u) << Log();
  EXPECT_EQ(DumpedProperty("ERRORANSWER"), "1");  // IDOK back to the action
  const std::string transcript = Transcript();
  // Zero plain message boxes: with ErrorDialog set to ErrorDlg, every message goes to the dialog.
  EXPECT_EQ(RowsOf(transcript, "\"kind\":\"messagebox\"").size(), 0u) << transcript;
  const auto errors = RowsOf(transcript, "\"name\":\"ErrorDlg\"");
  ASSERT_EQ(errors.size(), 3u) << transcript;  // the warning, the user message and the error
  // Only the third row is checked in full; the first two are counted and nothing more.
  EXPECT_EQ(errors[2], R"({"kind":"dialog","name":"ErrorDlg","title":"Installer Information",)"
                       R"("texts":["Error line from the action"],"answer":"ok"})");
  EXPECT_NE(transcript.find(R"({"kind":"progress","action":"ReadWriteStep","text":"Step data line","percent":40})"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find(R"("text":"Second data line","percent":55})"), std::string::npos) << transcript;
  // If either row were missing, find would return npos and this comparison would fail, so it also
  // checks that ProgressDlg was shown at all.
  EXPECT_LT(transcript.find("\"name\":\"ProgressDlg\""), transcript.find("\"kind\":\"progress\""));
}

// Reads the integer that follows "\"percent\":" (10 characters) in each row; stoi stops at the
// first character that is not a digit. Each row must contain that key.
std::vector<int> Percentages(const std::vector<std::string>& rows) {
  std::vector<int> percentages;
  for (const std::string& row : rows) percentages.push_back(std::stoi(row.substr(row.find("\"percent\":") + 10)));
  return percentages;
}

// Worked cases: forward, total 200: +50 gives 25, +150 gives 100. Backward from 100: +30 gives 70,
// +70 gives 0. Growing: 50 of 100 is 50, the total grows to 200 so it is 25, +50 gives 100 of 200,
// which is 50. Past the total: 500 of 100 is held at 100.
TEST_F(DialogInstall, TheBarFollowsTheProgressRecords) {
  // Records of type 0x0A000000 whose first field is 0, 2 or 3, named reset, add and grow; the
  // fields after it follow the colon, and records are separated by '|'.
  const std::string reset = "0x0A000000:0,", add = "0x0A000000:2,", grow = "0x0A000000:3,";
  const struct {
    const char* what;
    std::string records;
    std::vector<int> percentages;  // the first row: the action starts, the bar not yet reset
  } cases[] = {
      {"forward", reset + "200,0,0|" + add + "50,0,0|" + add + "150,0,0", {0, 25, 100}},
      {"backward", reset + "100,1,0|" + add + "30,0,0|" + add + "70,0,0", {0, 100, 70, 0}},
      {"a total that grows", reset + "100,0,0|" + add + "50,0,0|" + grow + "100,0,0|" + add + "50,0,0", {0, 50, 25, 50}},
      {"past the total", reset + "100,0,0|" + add + "500,0,0", {0, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((dir_ / "transcript.jsonl").c_str());
    auto p = DialogPackage();
    p.Property("RECORDS", c.records);
    Step(p, "Records", "1", "Actions", "Records", "200");
    ASSERT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 0u) << Log();
    // Only the progress rows of the Records action are compared; the list starts with the row
    // shown when the action starts.
    EXPECT_EQ(Percentages(RowsOf(Transcript(), R"("kind":"progress","action":"Records")")), c.percentages) << Transcript();
  }
}

TEST_F(DialogInstall, CancelIsPressedOnlyWhileItIsShown) {
  // cancel@10 waits while the action hides Cancel, though the bar passes 10 %.
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "cancel@10,yes,finish");
  auto p = DialogPackage();
  // The first record hides Cancel, then the bar is reset to 100 and moved by 50 and 10, past 10
  // percent. Only the record "0x0B000000:2,1" shows Cancel again, and "wait" keeps the action
  // running until the cancel comes.
  p.Property("RECORDS", "0x0B000000:2,0|0x0A000000:0,100,0,0|0x0A000000:2,50,0,0|0x0A000000:2,10,0,0|"
                        "0x0B000000:2,1|0x0A000000:2,10,0,0|wait");
  Step(p, "Records", "1", "Actions", "Records", "200");
  // 1602 is the result of a run the user cancelled and confirmed with "yes".
  EXPECT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 1602u) << Log();
  const std::string log = Log();
  // The log text of the record that shows Cancel again: field 1 is 2, field 2 is 1.
  const auto shown_again = log.find("1: 2 2: 1");
  ASSERT_NE(shown_again, std::string::npos) << log;
  EXPECT_LT(shown_again, log.find("Dialog ProgressDlg: Cancel pressed.")) << log;
  // Exactly one CancelDlg and one UserExit: the confirmed cancel ends the run once.
  EXPECT_EQ(RowsOf(Transcript(), "\"name\":\"CancelDlg\"").size(), 1u) << Transcript();
  EXPECT_EQ(RowsOf(Transcript(), "\"name\":\"UserExit\"").size(), 1u) << Transcript();
}

TEST_F(DialogInstall, TheErrorDialogOffersOnlyTheButtonsAMessageAsksFor) {
  // Each message's type and its answer, in turn; an item no button fits
  // gives the default button (MB_DEFBUTTON2: the second).
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "no,cancel,bogus,yes,ignore");
  auto p = DialogPackage();
  p.Property("ASKS", std::to_string(0x01000004) + ";Remove the other build?|" +   // error, Yes No
                         std::to_string(0x02000005) + ";Cannot reach it.|" +      // warning, Retry Cancel
                         std::to_string(0x03000102) + ";Go on?|" +                // user, Abort Retry Ignore, second
                         std::to_string(0x01000001) + ";Really?|" +               // error, OK Cancel
                         std::to_string(0x01000002) + ";Third try?");             // error, Abort Retry Ignore
  Step(p, "AskAll", "1", "Actions", "Ask", "200");
  ASSERT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 0u) << Log();
  // Win32 button IDs: IDNO 7, IDCANCEL 2, IDRETRY 4, IDOK 1, IDIGNORE 5. The third message answers
  // "bogus", which fits no button, so it gets Retry, the second of Abort Retry Ignore.
  EXPECT_EQ(DumpedProperty("ANSWERS"), "7,2,4,1,5");
  const auto rows = RowsOf(Transcript(), "\"name\":\"ErrorDlg\"");
  ASSERT_EQ(rows.size(), 5u) << Transcript();
  const char* expected[] = {R"("texts":["Remove the other build?"],"answer":"no"})",
                            R"("texts":["Cannot reach it."],"answer":"cancel"})",
                            R"("texts":["Go on?"],"answer":"retry"})", R"("texts":["Really?"],"answer":"ok"})",
                            R"("texts":["Third try?"],"answer":"ignore"})"};
  // Rows and expectations are paired by position, so the order of the messages matters as well as
  // their texts.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << rows[i];
  EXPECT_TRUE(RowsOf(Transcript(), "messagebox").empty());
}

// In each case the package has no ErrorDialog property, names a dialog that does not exist, or has
// an ErrorDlg without the N button that a Yes/No message needs; each time the message falls back
// to one plain message box.
TEST_F(DialogInstall, WithoutAFittingErrorDialogThePlainMessageBoxStays) {
  const std::string yes_no = std::to_string(0x01000004) + ";Remove the other build?";
  const struct {
    std::string error_dialog;  // "" for none
    // Keys in the form Rows uses: "Table:key" or "Table:key/key2".
    std::set<std::string> leave_out;
  } cases[] = {{"", {"Property:ErrorDialog"}}, {"NoSuchDialog", {}}, {"ErrorDlg", {"Control:ErrorDlg/N"}}};
  for (const auto& c : cases) {
    std::remove((dir_ / "transcript.jsonl").c_str());
    // A different list each time, so that the answers start again.
    test_support::ScopedEnv answers("WINHOST_ANSWERS", "no,case " + c.error_dialog);
    auto p = NewPackage();
    AddDownloadDialogs(p, dir_.path(), c.leave_out);
    AddDialogSequence(p);
    // In the "" case the property is left out of the dialog tables as well, so the package has no
    // ErrorDialog at all.
    if (!c.error_dialog.empty()) p.Property("ErrorDialog", c.error_dialog);
    p.Property("ASKS", yes_no);
    Step(p, "AskOne", "1", "Actions", "Ask", "200");
    ASSERT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 0u) << Log();
    // 7 is IDNO: the message box passes its answer back to the action just as the dialog would.
    EXPECT_EQ(DumpedProperty("ANSWERS"), "7") << c.error_dialog;
    EXPECT_EQ(RowsOf(Transcript(), "\"name\":\"ErrorDlg\"").size(), 0u) << Transcript();
    const auto boxes = RowsOf(Transcript(), "\"kind\":\"messagebox\"");
    ASSERT_EQ(boxes.size(), 1u) << Transcript();
    // Style 20 is MB_YESNO (4) plus MB_ICONERROR (16), which matches the error type of the
    // message.
    EXPECT_NE(boxes[0].find(R"("text":"Remove the other build?","style":20,"answer":"no")"), std::string::npos)
        << boxes[0];
  }
}

// The type 19 action formats its target ("Tessaly 2.0 cannot be installed here.") and fails the
// install with 1603.
TEST_F(DialogInstall, AFailureShowsItsMessageThenFatalError) {
  auto p = DialogPackage();
  Step(p, "Stop", "19", "", "[ProductName] cannot be installed here.", "200");
  EXPECT_EQ(Install(p, "DOWNLOADNAME=\"Tessaly 2.0\"", win::INSTALLUILEVEL_FULL), 1603u) << Log();
  const auto rows = RowsOf(Transcript(), "\"kind\":\"dialog\"");
  // Exactly three dialogs: ProgressDlg, then ErrorDlg with the message, then FatalError from the
  // -3 entry of the UI sequence.
  ASSERT_EQ(rows.size(), 3u) << Transcript();
  EXPECT_NE(rows[0].find("\"name\":\"ProgressDlg\""), std::string::npos);
  EXPECT_EQ(rows[1], R"({"kind":"dialog","name":"ErrorDlg","title":"Installer Information",)"
                     R"("texts":["Tessaly 2.0 cannot be installed here."],"answer":"ok"})");
  EXPECT_EQ(rows[2], R"({"kind":"dialog","name":"FatalError","title":"Tessaly 2.0 Setup","texts":[)"
                     R"("Tessaly 2.0 Setup Wizard ended prematurely","Tessaly 2.0 setup ended prematurely because of )"
                     R"(an error.  Your system has not been modified.  To install this program at a later time, )"
                     R"(please run the installation again.","Click the Finish button to exit the Setup Wizard."],)"
                     R"("answer":"finish"})");
}

// Basic UI shows the failure as one message box and the None level shows nothing, yet the log gets
// the message at both levels.
TEST_F(DialogInstall, TheBasicAndSilentLevelsShowNoDialog) {
  const struct {
    win::INSTALLUILEVEL level;
    std::size_t boxes;
  } cases[] = {{win::INSTALLUILEVEL_BASIC, 1}, {win::INSTALLUILEVEL_NONE, 0}};
  for (const auto& c : cases) {
    std::remove((dir_ / "transcript.jsonl").c_str());
    auto p = DialogPackage();
    Step(p, "Stop", "19", "", "[ProductName] cannot be installed here.", "200");
    // Without quotes, DOWNLOADNAME is the single word Tessaly that the log line below expects.
    EXPECT_EQ(Install(p, "DOWNLOADNAME=Tessaly", c.level), 1603u);
    EXPECT_TRUE(RowsOf(Transcript(), "\"kind\":\"dialog\"").empty()) << Transcript();
    EXPECT_EQ(RowsOf(Transcript(), "\"kind\":\"messagebox\"").size(), c.boxes) << Transcript();
    EXPECT_NE(Log().find("Tessaly cannot be installed here."), std::string::npos) << "the message reaches the log";
  }
}

// The left-out rows are added back damaged, so the run meets a tab order that loops, dangling
// names, a missing picture and text style, and a name of 100,000 characters.
TEST_F(DialogInstall, DanglingReferencesAreLoggedAndTheRestIsShown) {
  auto p = NewPackage();
  AddDownloadDialogs(p, dir_.path(),
                     {"Control:ProgressDlg/Title", "Control:CancelDlg/Yes", "Binary:BannerBitmap",
                      "TextStyle:VerdanaBold13", "ControlEvent:UserExit/Finish"});
  AddDialogSequence(p);
  // The tab order loops back into itself; Yes names a control that is not there.
  p.Row("Control", {"ProgressDlg", "Title", "Text", "10", "7", "300", "34", "196611", "",
                    "{\\VerdanaBold13}[Progress1] [ProductName]", "StatusLabel", ""});
  p.Row("Control", {"CancelDlg", "Yes", "PushButton", "72", "57", "56", "17", "3", "", "[ButtonText_Yes]", "Nowhere", ""});
  p.Row("ControlEvent", {"UserExit", "Finish", "EndDialog", "Sideways", "1", ""});
  // Added beside the SpawnDialog of CancelDlg, so pressing Cancel still shows CancelDlg exactly
  // once.
  p.Row("ControlEvent", {"ProgressDlg", "Cancel", "SpawnDialog", "NoSuchDialog", "1", "-1"});
  p.Row("EventMapping", {"ProgressDlg", "Ghost", "ActionText", "Text"});
  Step(p, "Slow", "1", "Actions", "SlowProgress", "200");
  const std::string long_name(100000, 'n');
  // cancel@0 presses Cancel as soon as it is shown, while the SlowProgress action is still
  // running.
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "cancel@0,yes,finish");
  // 1602: the cancel is confirmed with "yes" and UserExit ends with "finish".
  EXPECT_EQ(Install(p, "DOWNLOADNAME=" + long_name, win::INSTALLUILEVEL_FULL), 1602u) << Log();

  const std::string row = ProgressRow();
  EXPECT_NE(row.find("\"title\":\"nnnn"), std::string::npos);
  // Limit of 20,000 bytes, far below the three texts of 100,000 characters that each carry the
  // name.
  EXPECT_LT(row.size(), 4u * 5000u) << "every text is cut for display";
  // A cut text ends in "..." just before its closing quote.
  EXPECT_NE(row.find("...\""), std::string::npos);
  EXPECT_EQ(RowsOf(Transcript(), "\"name\":\"CancelDlg\"").size(), 1u) << Transcript();
  const auto user_exit = RowsOf(Transcript(), "\"name\":\"UserExit\"");
  ASSERT_EQ(user_exit.size(), 1u) << Transcript();
  EXPECT_NE(user_exit[0].find("\"answer\":\"finish\""), std::string::npos);
  const std::string log = Log();
  for (const char* line : {"Dialog ProgressDlg: the tab order loops at control StatusLabel",
                           "control Yes names Nowhere as the next, which the dialog does not have",
                           "picture BannerBitmap is not in the Binary table",
                           "text style VerdanaBold13 is not in the TextStyle table",
                           "event ActionText is mapped to control Ghost, which the dialog does not have",
                           "EndDialog Sideways is no way to end a dialog",
                           "Dialog NoSuchDialog is not in the Dialog table"})
    EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line;
}

}  // namespace
}  // namespace dialog_tests
