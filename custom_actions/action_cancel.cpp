// The Cancel action: asks a running download of the same product and
// session to stop, through the cancel protocol.
#include "custom_actions/actions.h"
#include "custom_actions/application.h"
#include "custom_actions/cancel_protocol.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {

unsigned CancelAction(win::MSIHANDLE session) {
  try {
    CMsiCustomAction action(session);
    const OwnedText data = action.GetCustomActionData();
    if (!data) return win::ERROR_INVALID_PARAMETER;
    CMsiDownload2& app = TheApp();
    app.NameField = GetDataField(data, 0, u';');
    if (!app.NameField) return win::ERROR_INVALID_PARAMETER;
    action.ActionStart(u"Cancel", u"Cancelling %s download", *app.NameField);
    RequestCancel(action);  // best effort: a failed add is not reported
  } catch (...) {
  }
  return 0;
}

}  // namespace custom_actions
