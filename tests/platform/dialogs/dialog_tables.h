// The dialogs of the download package, as rows for a test package: the five
// dialogs with their controls, control events, event mapping, text styles,
// the properties their texts use, and small files for their pictures.
#pragma once

#include <set>
#include <string>

#include "package_builder.h"

namespace dialog_tests {

/// Adds the dialog tables and properties to `package`; the pictures'
/// Binary rows get files written into `picture_folder`.  The rows named in
/// `leave_out` are not added: "Control:Dialog/Control",
/// "ControlEvent:Dialog/Control", "Binary:Name", "TextStyle:Name",
/// "Property:Name".
void AddDownloadDialogs(test_package::PackageBuilder& package, const std::string& picture_folder,
                        const std::set<std::string>& leave_out = {});

/// The user-interface sequence that shows them: FatalError, UserExit,
/// SetProductName, ProgressDlg, ExecuteAction.
void AddDialogSequence(test_package::PackageBuilder& package);

}  // namespace dialog_tests
