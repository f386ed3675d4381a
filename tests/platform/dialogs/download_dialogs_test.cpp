// The download package's dialogs in script mode over a real, slow download:
// what the transcript shows of the progress dialog, the cancel dialog, the
// error dialog and the closing dialogs.
#include "download_fixture.h"

namespace dialog_tests {
namespace {

// The fixture serves 3 MiB at 768 KiB a second, so the download lasts long enough for several
// progress rows. With no answers given, a successful run shows ProgressDlg as its only dialog.
TEST_F(DownloadDialogs, TheProgressDialogFollowsTheDownloadToTheEnd) {
  const Outcome run = Install("Tessaly20.msi", "");
  ASSERT_EQ(run.exit_code, 0) << run.output << run.log;
  const auto dialogs = run.Rows("\"kind\":\"dialog\"");
  ASSERT_EQ(dialogs.size(), 1u) << run.transcript << "\nno closing dialog after success";
  EXPECT_EQ(dialogs[0], R"({"kind":"dialog","name":"ProgressDlg","title":"Tessaly 2.0 Setup","texts":["Status:",)"
                        R"("Downloading Tessaly 2.0","","Please wait while the Setup Wizard downloads Tessaly 2.0."]})");
  // These are the progress rows of the Download action. PercentOf gives -1 for a row without a
  // percent, and such a row never counts as intermediate. So one row strictly between 0 and 100
  // shows that the bar moved rather than jumped.
  const auto progress = run.Rows("\"kind\":\"progress\",\"action\":\"Download\"");
  bool intermediate = false, downloaded_text = false;
  for (const std::string& row : progress) {
    intermediate = intermediate || (PercentOf(row) > 0 && PercentOf(row) < 100);
    downloaded_text = downloaded_text || row.find("\"text\":\"Downloaded ") != std::string::npos;
  }
  EXPECT_TRUE(intermediate) << run.transcript;
  EXPECT_TRUE(downloaded_text) << run.transcript;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(PercentOf(progress.back()), 100) << run.transcript;
  EXPECT_TRUE(run.Rows("messagebox").empty());
  // The installed file must be byte for byte what the server sent.
  EXPECT_EQ(test_support::ReadFile(target()), data_);
}

TEST_F(DownloadDialogs, CancelConfirmedStopsTheDownloadWhileItRuns) {
  // The script presses Cancel at the point "@30" names, confirms the cancel dialog with yes, and
  // closes UserExit with finish.
  const Outcome run = Install("Tessaly20.msi", "cancel@30,yes,finish");
  // A process exit status keeps only the low 8 bits, so 1602 arrives as 66 (1602 = 6 * 256 + 66).
  // The full value shows only in the output.
  EXPECT_EQ(run.exit_code, 1602 & 0xFF) << run.output << run.log;
  EXPECT_NE(run.output.find("result 1602"), std::string::npos) << run.output;
  const auto cancel = run.Rows("\"name\":\"CancelDlg\"");
  ASSERT_EQ(cancel.size(), 1u) << run.transcript;
  EXPECT_EQ(cancel[0], R"({"kind":"dialog","name":"CancelDlg","title":"Tessaly 2.0 Setup",)"
                       R"("texts":["Are you sure you want to cancel Tessaly 2.0 installation?"],"answer":"yes"})");
  const auto user_exit = run.Rows("\"name\":\"UserExit\"");
  ASSERT_EQ(user_exit.size(), 1u) << run.transcript;
  EXPECT_EQ(user_exit[0], R"({"kind":"dialog","name":"UserExit","title":"Tessaly 2.0 Setup","texts":[)"
                          R"("Tessaly 2.0 Setup Wizard was interrupted","Tessaly 2.0 setup was interrupted.  Your )"
                          R"(system has not been modified.  To install this program at a later time, please run the )"
                          R"(installation again.","Click the Finish button to exit the Setup Wizard."],)"
                          R"("answer":"finish"})");
  // The cancel actions run on the user-interface side while Download is still running.
  const auto cancel_action = run.log.find("MSI (c)");
  // Both marks must be in the log: the start of DownloadCancel and the return of Download.
  const auto doing_cancel = run.log.find(": Doing action: DownloadCancel");
  const auto download_ended = run.log.find(": Download. Return value");
  ASSERT_NE(doing_cancel, std::string::npos) << run.log;
  ASSERT_NE(download_ended, std::string::npos) << run.log;
  // The cancel action starting before Download returns shows that it ran while the download was
  // still going.
  EXPECT_LT(doing_cancel, download_ended);
  // The nearest log prefix before the DownloadCancel line must be the client's "MSI (c)" rather
  // than any other "MSI (" prefix.
  EXPECT_EQ(run.log.rfind("MSI (c)", doing_cancel), run.log.rfind("MSI (", doing_cancel)) << "on the client side";
  EXPECT_NE(cancel_action, std::string::npos);
  // After a confirmed cancel, the downloads folder holds neither the whole file nor a partial one.
  EXPECT_TRUE(DownloadsEmpty()) << "no complete file, nothing left behind";
  EXPECT_TRUE(run.Rows("FatalError").empty());
}

TEST_F(DownloadDialogs, CancelDeclinedLetsTheDownloadFinish) {
  // The script declines the cancel, so no UserExit appears and the download runs to a complete
  // file.
  const Outcome run = Install("Tessaly20.msi", "cancel@30,no");
  ASSERT_EQ(run.exit_code, 0) << run.output << run.log;
  const auto cancel = run.Rows("\"name\":\"CancelDlg\"");
  ASSERT_EQ(cancel.size(), 1u) << run.transcript;
  EXPECT_NE(cancel[0].find("\"answer\":\"no\""), std::string::npos);
  EXPECT_TRUE(run.Rows("\"name\":\"UserExit\"").empty());
  EXPECT_EQ(test_support::ReadFile(target()), data_);
}

TEST_F(DownloadDialogs, AFailedDownloadShowsItsTextWithOKOnlyThenFatalError) {
  // "cancel" fits no button of the error dialog: it answers with OK, its only one.
  const Outcome run = Install("missing.msi", "cancel,finish");
  // 1603 & 0xFF is 67, the low byte of the fatal-error result.
  EXPECT_EQ(run.exit_code, 1603 & 0xFF) << run.output << run.log;
  const auto dialogs = run.Rows("\"kind\":\"dialog\"");
  // The dialogs come in order: ProgressDlg, then the error dialog, then FatalError.
  ASSERT_EQ(dialogs.size(), 3u) << run.transcript;
  EXPECT_NE(dialogs[0].find("\"name\":\"ProgressDlg\""), std::string::npos);
  const std::string expected_error = R"({"kind":"dialog","name":"ErrorDlg","title":"Installer Information",)"
                                     R"("texts":["Setup could not download )" +
                                     server.Url("/files/missing.msi") + ".  ";
  // rfind(..., 0) == 0 is a prefix test. Only the start of the error text, up to the URL and two
  // blanks, is fixed here.
  EXPECT_EQ(dialogs[1].rfind(expected_error, 0), 0u) << dialogs[1];
  EXPECT_NE(dialogs[1].find(R"("],"answer":"ok"})"), std::string::npos) << dialogs[1];
  EXPECT_NE(dialogs[2].find(R"({"kind":"dialog","name":"FatalError","title":"Tessaly 2.0 Setup")"), std::string::npos);
  EXPECT_NE(dialogs[2].find(R"("answer":"finish"})"), std::string::npos);
  EXPECT_TRUE(run.Rows("messagebox").empty()) << run.transcript;
  EXPECT_TRUE(DownloadsEmpty());
}

}  // namespace
}  // namespace dialog_tests
