// The Sequence action: runs the actions of another sequence table.
#include "custom_actions/actions.h"
#include "custom_actions/application.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {

unsigned SequenceAction(win::MSIHANDLE session) {
  unsigned result = 0;
  try {
    CMsiCustomAction action(session);
    if (!action.IsNormalRun()) return win::ERROR_INVALID_PARAMETER;
    const OwnedText data = action.GetCustomActionData();
    if (!data) return win::ERROR_INVALID_PARAMETER;
    CMsiDownload2& app = TheApp();
    if (!app.ParseNameAndLocation(data)) return win::ERROR_INVALID_PARAMETER;
    // A nested Sequence call replaces the slots: keep our own copy of the table.
    const std::u16string table = *app.LocationField;
    action.ActionStart(u"Sequence", u"Sequencing %s", *app.NameField);
    if (action.IsLogging()) action.LogInfo(FormatText(u"Sequencing %1", {table}));
    result = win::MsiSequenceW(session, table.c_str(), 0);
  } catch (...) {
  }
  return result;
}

}  // namespace custom_actions
