// The download package's dialog rows for tests.
#include "dialog_tables.h"

#include <vector>

#include "support/test_support.h"

namespace dialog_tests {
namespace {

using Row = std::vector<std::string>;

// Each name becomes a Binary row keyed "Binary:<name>", whose file <name>.bin under picture_folder
// holds "picture <name>".
const char* const kPictures[] = {"BannerBitmap", "BottomBitmap", "BottomLine", "DialogBitmap",
                                 "LogoBitmap",   "TopLine",      "ExclamationIcon", "InfoIcon"};

// ProductName starts as one blank, replaced only when SetProductName runs. Properties are left out
// by keys of the form "Property:<name>".
const Row kProperties[] = {
    {"ProductName", " "},       {"Wizard", "Setup Wizard"},         {"Setup", "Setup"},
    {"Progress1", "Downloading"}, {"Progress2", "downloads"},       {"ErrorDialog", "ErrorDlg"},
    {"DefaultUIFont", "DlgFont8"}, {"DlgTitleFont", "{&DlgFontBold8}"}, {"ExclamationIcon", "ExclamationIcon"},
    {"InfoIcon", "InfoIcon"},   {"ButtonText_OK", "OK"},            {"ButtonText_Cancel", "Cancel"},
    {"ButtonText_Yes", "&Yes"}, {"ButtonText_No", "&No"},           {"ButtonText_Retry", "&Retry"},
    {"ButtonText_Ignore", "&Ignore"}, {"ButtonText_Next", "&Next >"}, {"ButtonText_Back", "< &Back"},
    {"ButtonText_Install", "&Install"}, {"ButtonText_Exit", "&Exit"}, {"ButtonText_Finish", "&Finish"},
};

// Columns as in the Dialog table: name, centering, size, attributes, title and the first, default
// and cancel controls. These rows go in whatever `leave_out` holds. ProgressDlg's tab ring starts
// at BannerBitmap and runs through LogoBitmap, BottomBitmap, BannerLine, BottomLine, Cancel,
// StatusLabel, ProgressBar, Title, ActionText and Text back to BannerBitmap.
const Row kDialogs[] = {
    {"ProgressDlg", "50", "50", "370", "270", "1", "[ProductName] [Setup]", "BannerBitmap", "Cancel", "Cancel"},
    {"CancelDlg", "50", "10", "260", "85", "3", "[ProductName] [Setup]", "No", "No", "No"},
    {"ErrorDlg", "50", "10", "270", "105", "65539", "Installer Information", "ErrorText", "", ""},
    {"UserExit", "50", "50", "370", "270", "3", "[ProductName] [Setup]", "Finish", "Finish", "Finish"},
    {"FatalError", "50", "50", "370", "270", "3", "[ProductName] [Setup]", "Finish", "Finish", "Finish"},
};

// Dialog_, Control, Type, X, Y, Width, Height, Attributes, Property, Text, Control_Next, Help
const Row kControls[] = {
    {"ProgressDlg", "BannerBitmap", "Bitmap", "0", "0", "370", "44", "1", "", "BannerBitmap", "LogoBitmap", ""},
    {"ProgressDlg", "LogoBitmap", "Bitmap", "326", "0", "44", "44", "1048577", "", "LogoBitmap", "BottomBitmap", ""},
    {"ProgressDlg", "BannerLine", "Bitmap", "0", "44", "370", "1", "1", "", "TopLine", "BottomLine", ""},
    {"ProgressDlg", "Title", "Text", "10", "7", "300", "34", "196611", "",
     "{\\VerdanaBold13}[Progress1] [ProductName]", "ActionText", ""},
    {"ProgressDlg", "Text", "Text", "35", "65", "300", "20", "3", "",
     "Please wait while the [Wizard] [Progress2] [ProductName].", "BannerBitmap", ""},
    {"ProgressDlg", "StatusLabel", "Text", "35", "90", "35", "10", "3", "", "Status:", "ProgressBar", ""},
    {"ProgressDlg", "ActionText", "Text", "70", "90", "265", "20", "65539", "", "", "Text", ""},
    {"ProgressDlg", "ProgressBar", "ProgressBar", "35", "115", "300", "10", "65537", "", "Progress done", "Title", ""},
    {"ProgressDlg", "BottomLine", "Bitmap", "0", "234", "370", "1", "1", "", "BottomLine", "Cancel", ""},
    {"ProgressDlg", "BottomBitmap", "Bitmap", "0", "235", "370", "35", "1", "", "BottomBitmap", "BannerLine", ""},
    {"ProgressDlg", "Cancel", "PushButton", "304", "243", "56", "17", "3", "", "[ButtonText_Cancel]", "StatusLabel", ""},
    {"CancelDlg", "Icon", "Icon", "15", "15", "24", "24", "5242881", "", "[InfoIcon]", "", "Information icon|"},
    {"CancelDlg", "Text", "Text", "48", "15", "194", "30", "3", "",
     "Are you sure you want to cancel [ProductName] installation?", "", ""},
    {"CancelDlg", "Yes", "PushButton", "72", "57", "56", "17", "3", "", "[ButtonText_Yes]", "No", ""},
    {"CancelDlg", "No", "PushButton", "132", "57", "56", "17", "3", "", "[ButtonText_No]", "Yes", ""},
    {"ErrorDlg", "ErrorIcon", "Icon", "15", "15", "24", "24", "5242881", "", "[InfoIcon]", "", "Information icon|"},
    {"ErrorDlg", "ErrorText", "Text", "48", "15", "205", "60", "3", "", "Information text", "", ""},
    {"ErrorDlg", "A", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_Cancel]", "", ""},
    {"ErrorDlg", "C", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_Cancel]", "", ""},
    {"ErrorDlg", "I", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_Ignore]", "", ""},
    {"ErrorDlg", "N", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_No]", "", ""},
    {"ErrorDlg", "O", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_OK]", "", ""},
    {"ErrorDlg", "R", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_Retry]", "", ""},
    {"ErrorDlg", "Y", "PushButton", "100", "80", "56", "17", "3", "", "[ButtonText_Yes]", "", ""},
};

// Index 0 is the text for UserExit and index 1 for FatalError, as AddDownloadDialogs passes them.
const char* const kClosingDescription[] = {
    "[ProductName] setup was interrupted.  Your system has not been modified.  To install this program at a later "
    "time, please run the installation again.",
    "[ProductName] setup ended prematurely because of an error.  Your system has not been modified.  To install "
    "this program at a later time, please run the installation again.",
};

// The rows of a table that `leave_out` keeps: the key is the table's name and
// the row's first one or two columns.
class Rows {
 public:
  // Holds references, so the package and `leave_out` must outlive this object.
  Rows(test_package::PackageBuilder& package, const std::set<std::string>& leave_out)
      : package_(package), leave_out_(leave_out) {}
  void Add(const std::string& table, const Row& row, int key_columns) {
    // For example "Control:ProgressDlg/Title" with two key columns, or "Binary:BannerBitmap" with
    // one; any value other than 2 uses only row[0].
    const std::string key = table + ":" + row[0] + (key_columns == 2 ? "/" + row[1] : "");
    // A listed row is skipped without a word; a key that matches no row has no effect.
    if (!leave_out_.count(key)) package_.Row(table, row);
  }

 private:
  test_package::PackageBuilder& package_;
  const std::set<std::string>& leave_out_;
};

// Eight controls; Bitmap, Back, Finish and Cancel make a tab ring, and the other four have no
// next. The title gets the VerdanaBold13 style in front.
void AddClosingDialog(Rows& rows_of, const std::string& dialog, const std::string& title,
                      const std::string& description) {
  const Row rows[] = {
      {dialog, "Bitmap", "Bitmap", "0", "0", "370", "234", "1", "", "DialogBitmap", "Back", ""},
      {dialog, "Title", "Text", "135", "20", "220", "60", "196611", "", "{\\VerdanaBold13}" + title, "", ""},
      {dialog, "Description1", "Text", "135", "70", "220", "40", "196611", "", description, "", ""},
      {dialog, "Description2", "Text", "135", "115", "220", "20", "196611", "",
       "Click the Finish button to exit the [Wizard].", "", ""},
      {dialog, "BottomLine", "Line", "0", "234", "374", "0", "1", "", "", "", ""},
      {dialog, "Back", "PushButton", "180", "243", "56", "17", "1", "", "[ButtonText_Back]", "Finish", ""},
      {dialog, "Finish", "PushButton", "236", "243", "56", "17", "3", "", "[ButtonText_Finish]", "Cancel", ""},
      {dialog, "Cancel", "PushButton", "304", "243", "56", "17", "1", "", "[ButtonText_Cancel]", "Bitmap", ""},
  };
  // Goes through Rows, so keys such as "Control:FatalError/Finish" can leave a control out.
  for (const Row& row : rows) rows_of.Add("Control", row, 2);
  // Finish ends the dialog with Exit; the tests drop this row with the key
  // "ControlEvent:UserExit/Finish".
  rows_of.Add("ControlEvent", {dialog, "Finish", "EndDialog", "Exit", "1", ""}, 2);
}

// CancelDlg's Yes runs its three events in the order 1, 2, 3, ending with EndDialog Exit. Each
// one-letter ErrorDlg button ends the dialog with the Error argument that matches its text.
const Row kControlEvents[] = {
    {"ProgressDlg", "Cancel", "SpawnDialog", "CancelDlg", "1", ""},
    {"CancelDlg", "Yes", "DoAction", "DownloadCancelData", "1", "1"},
    {"CancelDlg", "Yes", "DoAction", "DownloadCancel", "1", "2"},
    {"CancelDlg", "Yes", "EndDialog", "Exit", "1", "3"},
    {"CancelDlg", "No", "EndDialog", "Return", "1", ""},
    {"ErrorDlg", "A", "EndDialog", "ErrorAbort", "1", ""},
    {"ErrorDlg", "C", "EndDialog", "ErrorCancel", "1", ""},
    {"ErrorDlg", "I", "EndDialog", "ErrorIgnore", "1", ""},
    {"ErrorDlg", "N", "EndDialog", "ErrorNo", "1", ""},
    {"ErrorDlg", "O", "EndDialog", "ErrorOk", "1", ""},
    {"ErrorDlg", "R", "EndDialog", "ErrorRetry", "1", ""},
    {"ErrorDlg", "Y", "EndDialog", "ErrorYes", "1", ""},
};

}  // namespace

void AddDownloadDialogs(test_package::PackageBuilder& package, const std::string& picture_folder,
                        const std::set<std::string>& leave_out) {
  // Rows, and so `leave_out`, covers only Control, ControlEvent, TextStyle and Binary; Properties
  // are checked below, while the Dialog and EventMapping rows always go in.
  Rows rows(package, leave_out);
  package.Table("EventMapping", {"Dialog_ s72*", "Control_ s50*", "Event s50*", "Attribute s50"});
  package.Table("TextStyle", {"TextStyle s72*", "FaceName s32", "Size i2", "Color I4", "StyleBits I2"});
  // Property takes no row key, so the key "Property:<name>" is checked here directly.
  for (const Row& row : kProperties)
    if (!leave_out.count("Property:" + row[0])) package.Property(row[0], row[1]);
  for (const Row& row : kDialogs) package.Row("Dialog", row);
  for (const Row& row : kControls) rows.Add("Control", row, 2);
  // Each closing dialog adds its controls and its Finish event through the same Rows filter.
  AddClosingDialog(rows, "UserExit", "[ProductName] [Wizard] was interrupted", kClosingDescription[0]);
  AddClosingDialog(rows, "FatalError", "[ProductName] [Wizard] ended prematurely", kClosingDescription[1]);
  for (const Row& row : kControlEvents) rows.Add("ControlEvent", row, 2);
  package.Row("EventMapping", {"ProgressDlg", "ActionText", "ActionText", "Text"});
  package.Row("EventMapping", {"ProgressDlg", "ActionText", "ActionData", "Text"});
  package.Row("EventMapping", {"ProgressDlg", "ProgressBar", "SetProgress", "Progress"});
  // DlgFontBold8 is the style named by the DlgTitleFont property, and DlgFont8 by DefaultUIFont.
  rows.Add("TextStyle", {"VerdanaBold13", "Verdana", "13", "", "1"}, 1);
  rows.Add("TextStyle", {"DlgFontBold8", "Tahoma", "8", "", "1"}, 1);
  rows.Add("TextStyle", {"DlgFont8", "Tahoma", "8", "", "0"}, 1);
  for (const char* picture : kPictures) {
    const std::string file = picture_folder + "/" + picture + ".bin";
    // The picture files are rewritten on every call, and the Binary row points at this path.
    test_support::WriteFile(file, std::string("picture ") + picture);
    rows.Add("Binary", {picture, file}, 1);
  }
}

// Uses the standard negative sequence numbers: FatalError at -3 after a failure and UserExit at -2
// after a cancel. The type 51 action sets ProductName to [DOWNLOADNAME] only when it is not empty,
// at 100 in both sequences, before ProgressDlg at 1200 and ExecuteAction at 1300.
void AddDialogSequence(test_package::PackageBuilder& package) {
  package.Row("InstallUISequence", {"FatalError", "", "-3"});
  package.Row("InstallUISequence", {"UserExit", "", "-2"});
  package.Row("CustomAction", {"SetProductName", "51", "ProductName", "[DOWNLOADNAME]"});
  package.Row("InstallUISequence", {"SetProductName", "DOWNLOADNAME<>\"\"", "100"});
  package.Row("InstallUISequence", {"ProgressDlg", "", "1200"});
  package.Row("InstallUISequence", {"ExecuteAction", "", "1300"});
  package.Row("InstallExecuteSequence", {"SetProductName", "DOWNLOADNAME<>\"\"", "100"});
}

}  // namespace dialog_tests
