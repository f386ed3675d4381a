// The Locate action: finds out whether a location can be reached, without
// fetching it, and records the location or its file name.
#include "custom_actions/actions.h"
#include "custom_actions/application.h"
#include "custom_actions/bind_status.h"
#include "custom_actions/cancel_protocol.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/download_task.h"
#include "custom_actions/download_texts.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {
namespace {

// The probe stops the transfer once data arrives: E_ABORT means "it is there".
win::HRESULT Probe(CDownloadTask& task) {
  auto* callback = new CDownloadBindStatusLocate();
  win::HRESULT result = task.Transfer(callback);
  delete callback;
  if (result == win::E_ABORT) result = win::S_OK;
  return result;
}

void StoreResult(const CMsiCustomAction& action, const CMsiDownload2& app, bool found) {
  const OwnedText property = ResultPropertyName(app.ResultField);
  if (!property) return;
  if (!found)
    action.SetProperty(*property, nullptr);
  else if (StartsWith(app.ResultField, u"@@"))
    action.SetProperty(*property, FileNameOf(*app.LocationField).c_str());
  else
    action.SetProperty(*property, app.LocationField->c_str());
}

}  // namespace

unsigned LocateAction(win::MSIHANDLE session) {
  unsigned code = 0;
  try {
    CMsiCustomAction action(session);
    if (!action.IsNormalRun()) return win::ERROR_INVALID_PARAMETER;
    const OwnedText data = action.GetCustomActionData();
    if (!data) return win::ERROR_INVALID_PARAMETER;
    CMsiDownload2& app = TheApp();
    if (!app.ParseNameAndLocation(data)) return win::ERROR_INVALID_PARAMETER;

    CDownloadTask task(*app.LocationField);
    const bool cached = task.IsCached();
    win::HRESULT result = win::S_OK;
    // A pending cancel: the file counts as found without a probe.
    if (!IsCancelRequested(action)) {
      if (action.IsLogging())
        action.LogInfo(FormatText(cached ? u"Locating %1 at %2 (it's cached)" : u"Locating %1 at %2",
                                  {app.NameField, app.LocationField}));
      action.ActionStart(u"Locate", u"Locating %s", *app.NameField);
      result = Probe(task);
    }
    const bool found = win::SUCCEEDED(result);
    if (!found) code = win::HRESULT_CODE(result);
    action.ActionData(FormatText(found ? u"Found %1 at %2" : u"Did not find %1 at %2", {app.NameField, app.LocationField}),
                      1);
    app.ResultField = GetDataField(data, 3, u';');
    StoreResult(action, app, found);
  } catch (...) {
  }
  return code;
}

}  // namespace custom_actions
