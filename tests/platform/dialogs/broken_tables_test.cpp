// The built download package with its dialog tables damaged through the
// database layer, run with `winhost install --ui full` against a slow
// server: whatever the tables lack, the run ends with its usual result, the
// log says what could not be shown, and the rest is still shown.
#include "common/text.h"
#include "download_fixture.h"
#include "win/msi.h"

namespace dialog_tests {
namespace {

// A copy of build/download_package/download.msi with `statements` carried
// out on it; "" when all went well, else what failed.
std::string EditedCopy(const std::string& copy, const std::vector<std::string>& statements) {
  // Every call overwrites `copy` with the bytes of the built package, so each case is edited from
  // an undamaged package and never from the edits of the case before it.
  test_support::WriteFile(copy, test_support::ReadFile(test_support::BuildDir() + "/download_package/download.msi"));
  win::MSIHANDLE database = 0;
  // MSIDBOPEN_TRANSACT holds the edits back until MsiDatabaseCommit. Any nonzero return counts as
  // failure and ends the call before any statement runs.
  if (win::MsiOpenDatabaseW(common::FromUtf8(copy).c_str(), win::MSIDBOPEN_TRANSACT, &database) != 0)
    return "cannot open " + copy;
  // Keeps only the first failure: the ternary below leaves it unchanged once set, so the message
  // names the statement that broke first, while the later statements are still tried.
  std::string failed;
  for (const std::string& sql : statements) {
    win::MSIHANDLE view = 0;
    // If opening the view fails, MsiViewExecute is skipped by short-circuit; a failure in either
    // step marks the statement as failed.
    if (win::MsiDatabaseOpenViewW(database, common::FromUtf8(sql).c_str(), &view) != 0 ||
        win::MsiViewExecute(view, 0) != 0)
      failed = failed.empty() ? "cannot carry out " + sql : failed;
    // The handle is closed whether or not execution worked. When opening failed, view stays 0 and
    // nothing is closed.
    if (view) win::MsiCloseHandle(view);
  }
  // Commits only when every statement succeeded, so a failed edit is never written into the copy.
  // A failed commit is reported as "cannot commit".
  if (failed.empty() && win::MsiDatabaseCommit(database) != 0) failed = "cannot commit";
  // Closing without a commit leaves the copy exactly as it was copied.
  win::MsiCloseHandle(database);
  // The test asserts this equals "", so any failure stops the loop before the package is run.
  return failed;
}

// Runs the download dialogs against the damaged copy instead of the built package.
class BrokenTables : public DownloadDialogs {
 protected:
  // 1 << 20 is 1,048,576 bytes and 256 << 10 is 262,144; their ratio gives the four seconds.
  void SetUp() override { Serve(1 << 20, 256 << 10); }  // four seconds for the whole file
  // EditedCopy writes to this same path, so the run uses the edited tables.
  std::string Package() const override { return work / "broken.msi"; }
};

// How a run goes: the file asked for and the answers given.
struct Scenario {
  // The file name handed to Command, which the run asks the server for.
  std::string file;
  // The answers, separated by commas, passed as the script through Environment; "" gives none.
  std::string answers;
};
// Not there: the error dialog, then FatalError.
const Scenario kMissing{"missing.msi", ""};
// Cancelled at once and confirmed: the cancel dialog, then UserExit.
const Scenario kCancelled{"Tessaly20.msi", "cancel@5,yes,finish"};
// Downloaded whole: not signed, so FatalError.
const Scenario kDownloaded{"Tessaly20.msi", ""};

// For each case: edit a fresh copy, run the install, then check the exit code, the logged lines,
// the order of the shown parts, the size of each dialog row and what is left in the downloads.
TEST_F(BrokenTables, WhatCannotBeShownIsLoggedAndTheRestIsShown) {
  // Passed as the HUGE property to every run, so a `[HUGE]` in an edited text formats to 100,000
  // characters.
  const std::string huge(100000, 'h');
  const struct Case {
    const char* what;
    std::vector<std::string> statements;
    Scenario scenario;
    // The Windows Installer result; only its low byte is compared with the exit code.
    int result;
    // Each line must appear somewhere in the log, in any order.
    std::vector<std::string> logged;
    std::vector<std::string> shown;  // parts of the transcript, in order
  } cases[] = {
      {"first control missing",
       {"UPDATE `Dialog` SET `Control_First` = 'Ghost' WHERE `Dialog` = 'ProgressDlg'"},
       kMissing, 1603,
       {"Dialog ProgressDlg: its first control Ghost, which the dialog does not have; the tab order ends there."},
       // The controls in table order.
       {"\"texts\":[\"\",\"Please wait while the Setup Wizard downloads Tessaly 2.0.\",\"Downloading Tessaly 2.0\",\"Status:\"]",
        "\"name\":\"ErrorDlg\"", "\"name\":\"FatalError\""}},
      {"tab order loops",
       {"UPDATE `Control` SET `Control_Next` = 'LogoBitmap' WHERE `Dialog_` = 'ProgressDlg' AND `Control` = 'BottomLine'"},
       kMissing, 1603,
       {"Dialog ProgressDlg: the tab order loops at control LogoBitmap; it ends there."},
       // The pictures in tab order up to the loop, the others in table order.
       {"\"texts\":[\"\",\"Please wait while the Setup Wizard downloads Tessaly 2.0.\",\"Downloading Tessaly 2.0\",\"Status:\"]",
        "\"name\":\"FatalError\""}},
      {"next control missing, default and cancel buttons missing",
       {"UPDATE `Control` SET `Control_Next` = 'Nowhere' WHERE `Dialog_` = 'CancelDlg' AND `Control` = 'No'",
        "UPDATE `Dialog` SET `Control_Default` = 'Gone', `Control_Cancel` = 'Gone' WHERE `Dialog` = 'CancelDlg'"},
       kCancelled, 1602,
       {"control No names Nowhere as the next, which the dialog does not have",
        "Dialog CancelDlg: its default control Gone does not exist.",
        "Dialog CancelDlg: its cancel control Gone does not exist."},
       {"Are you sure you want to cancel Tessaly 2.0 installation?\"],\"answer\":\"yes\"", "\"name\":\"UserExit\""}},
      {"spawned dialog missing: Cancel does nothing",
       {"DELETE FROM `Dialog` WHERE `Dialog` = 'CancelDlg'"},
       {"Tessaly20.msi", "cancel@5"}, 1603,
       {"Dialog CancelDlg is not in the Dialog table; it is not shown."},
       {"\"name\":\"ProgressDlg\"", "\"percent\":100", "\"name\":\"FatalError\""}},
      {"event argument formatted to nothing",
       {"DELETE FROM `ControlEvent` WHERE `Dialog_` = 'ProgressDlg' AND `Control_` = 'Cancel'",
        "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`) "
        "VALUES ('ProgressDlg', 'Cancel', 'SpawnDialog', '[NOSUCHDIALOG]', '1')"},
       {"Tessaly20.msi", "cancel@5"}, 1603,
       {"Dialog ProgressDlg: SpawnDialog of Cancel names no dialog."},
       {"\"name\":\"ProgressDlg\"", "\"percent\":100", "\"name\":\"FatalError\""}},
      {"a cancel dialog that spawns itself stops nesting",
       {"INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) "
        "VALUES ('CancelDlg', 'No', 'SpawnDialog', 'CancelDlg', '1', 0)"},
       {"Tessaly20.msi", "cancel@5"}, 1603,
       {"Dialog CancelDlg: dialogs nest too deeply; No does nothing."},
       {"\"name\":\"CancelDlg\"", "\"name\":\"FatalError\""}},
      {"closing dialog missing",
       {"DELETE FROM `Dialog` WHERE `Dialog` = 'FatalError'"},
       kMissing, 1603,
       {"Action FatalError was not found."},
       {"\"name\":\"ProgressDlg\"", "\"name\":\"ErrorDlg\""}},
      {"mapped control and attribute missing",
       {"DELETE FROM `Control` WHERE `Dialog_` = 'ProgressDlg' AND `Control` = 'ActionText'",
        "UPDATE `EventMapping` SET `Attribute` = 'Colour' WHERE `Dialog_` = 'ProgressDlg' AND `Event` = 'SetProgress'"},
       kDownloaded, 1603,
       {"Dialog ProgressDlg: event ActionText is mapped to control ActionText, which the dialog does not have.",
        "Dialog ProgressDlg: event SetProgress would set attribute Colour of control ProgressBar, which is not "
        "followed here."},
       {"\"texts\":[\"Status:\",\"Downloading Tessaly 2.0\",\"Please wait", "\"percent\":100",
        "\"name\":\"FatalError\""}},
      {"text style, pictures and a control type missing",
       {"DELETE FROM `TextStyle` WHERE `TextStyle` = 'VerdanaBold13'",
        "DELETE FROM `Binary` WHERE `Name` = 'BannerBitmap'", "DELETE FROM `Binary` WHERE `Name` = 'InfoIcon'",
        "UPDATE `Control` SET `Type` = 'Hologram' WHERE `Dialog_` = 'ProgressDlg' AND `Control` = 'LogoBitmap'"},
       kCancelled, 1602,
       {"Dialog ProgressDlg, control Title: text style VerdanaBold13 is not in the TextStyle table",
        "Dialog ProgressDlg, control BannerBitmap: picture BannerBitmap is not in the Binary table",
        "Dialog CancelDlg, control Icon: picture InfoIcon is not in the Binary table",
        "Dialog ProgressDlg, control LogoBitmap: a control of type Hologram is not shown here."},
       {"\"texts\":[\"Status:\",\"Downloading Tessaly 2.0\"", "\"name\":\"CancelDlg\"", "\"name\":\"UserExit\""}},
      {"texts of 100,000 characters",
       {"UPDATE `Dialog` SET `Title` = '[HUGE]' WHERE `Dialog` = 'ProgressDlg'",
        "UPDATE `Control` SET `Text` = '[HUGE] [HUGE]' WHERE `Dialog_` = 'ProgressDlg' AND `Control` = 'Text'",
        "UPDATE `Dialog` SET `Title` = '[HUGE]' WHERE `Dialog` = 'ErrorDlg'"},
       kMissing, 1603,
       {},
       {"\"name\":\"ProgressDlg\",\"title\":\"hhhh", "hhh...\"", "\"name\":\"ErrorDlg\",\"title\":\"hhhh",
        "\"name\":\"FatalError\""}},
  };
  // The cases run one after another on the same package path, transcript, log and target.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ASSERT stops the whole loop, so a case whose edit failed never runs on a package it did not
    // mean to test.
    ASSERT_EQ(EditedCopy(Package(), c.statements), "");
    // The lambda is called at once so that `run` can stay const.
    const Outcome run = [&] {
      std::vector<std::string> argv = Command(c.scenario.file);
      argv.push_back("HUGE=" + huge);
      // The transcript and log are deleted before each run so that Collect sees only this case's
      // rows; rows left from an earlier case could otherwise satisfy the checks.
      std::remove(transcript().c_str());
      std::remove(log().c_str());
      const auto ran = test_support::Run(argv, Environment("script", c.scenario.answers));
      return Collect(ran.exit_code, ran.output);
    }();
    // For example, 1603 & 0xFF is 67 and 1602 & 0xFF is 66.
    EXPECT_EQ(run.exit_code, c.result & 0xFF) << run.output << run.log;
    for (const std::string& line : c.logged) EXPECT_NE(run.log.find(line), std::string::npos) << "not logged: " << line;
    // `at` carries over, so each part has to be found at or after the position where the previous
    // part began.
    std::size_t at = 0;
    for (const std::string& part : c.shown) {
      at = run.transcript.find(part, at);
      EXPECT_NE(at, std::string::npos) << "not shown: " << part << "\n" << run.transcript;
      // Stops after the first missing part, so that one failure is reported instead of one for
      // every part after it.
      if (at == std::string::npos) break;
    }
    // Each dialog row must stay under 20,480 bytes (5 × 4096), even where texts of 100,000
    // characters were formatted in.
    for (const std::string& row : run.Rows("\"kind\":\"dialog\""))
      EXPECT_LT(row.size(), 5u * 4096u) << "texts are cut for display";
    // A file downloaded whole but not verified is the setup's to remove.
    if (c.result == 1602 || c.scenario.file == kMissing.file) {
      // Checked only for the cancelled cases (1602) and the missing file; the case downloaded
      // whole is left out, as the comment above explains.
      EXPECT_TRUE(DownloadsEmpty()) << "nothing left behind";
    }
    // Removes the downloaded target so that the next case starts without it.
    std::remove(target().c_str());
  }
}

}  // namespace
}  // namespace dialog_tests
