// The Download action: fetches one location to a target path or to the
// temporary folder, with progress, cancel and error messages.
#include "custom_actions/actions.h"
#include "custom_actions/application.h"
#include "custom_actions/bind_status.h"
#include "custom_actions/cancel_protocol.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/download.h"
#include "custom_actions/download_task.h"
#include "custom_actions/download_texts.h"
#include "custom_actions/msi_custom_action.h"
#include "win/kernel.h"

namespace custom_actions {
namespace {

constexpr win::HRESULT kCancelled = static_cast<win::HRESULT>(0x800704C7);
// A target longer than this does not fit the path buffer.
constexpr std::size_t kMaxTarget = CDownloadTask::kPathSize - 1;
constexpr win::HRESULT kTargetTooLong = static_cast<win::HRESULT>(0x800700CE);

// Stores where the file ended up in the result property, if one is named.
void StoreResult(const CMsiCustomAction& action, const OwnedText& result_field, const std::u16string& path) {
  if (StartsWith(result_field, u"@@"))
    action.SetProperty(result_field->substr(2), std::u16string(LastComponent(path)).c_str());
  else if (StartsWith(result_field, u"@"))
    action.SetProperty(result_field->substr(1), path.c_str());
}

// Without a target the service leaves the file in its cache: copy it to
// the temporary folder; when the copy fails the cache file is used.
void MoveOutOfCache(CDownloadTask& task) {
  const std::u16string cache_file = task.Path;
  task.Path.clear();
  task.MakeTempTarget();
  // A file: URL was fetched to that very name already; copying a file onto
  // itself could only truncate it.
  if (task.Path == cache_file) return;
  if (!win::CopyFileW(cache_file.c_str(), task.Path.c_str(), win::FALSE)) task.Path = cache_file;
}

}  // namespace

win::HRESULT DownloadFile(const CMsiCustomAction& action, CDownloadTask& task, std::int32_t reset_total) {
  CMsiDownload2& app = TheApp();
  win::HRESULT result = win::S_OK;
  // The callback's count stays at 1 while we hold it: we destroy it ourselves.
  auto* callback = new CMsiDownload2BindStatus(action, app.ProgressTicks);
  try {
    if (HasText(app.TargetField)) task.Path = *app.TargetField;
    // After any failure the result property must be empty.
    if (const OwnedText property = ResultPropertyName(app.ResultField)) action.SetProperty(*property, nullptr);
    if (IsCancelRequested(action)) {
      result = kCancelled;
    } else {
      action.ProgressReset(reset_total);
      action.ActionStart(u"Download", FormatText(u"Downloading %1 from %2", {app.NameField, SourceText(task.Url)}));
      result = task.Path.size() > kMaxTarget ? kTargetTooLong : task.Transfer(callback);
      if (win::SUCCEEDED(result)) {
        if (!HasText(app.TargetField)) MoveOutOfCache(task);
        StoreResult(action, app.ResultField, task.Path);
      }
    }
    if (win::FAILED(result)) {
      if (result == win::E_ABORT) result = kCancelled;
      action.LogInfo(DownloadErrorText(result, task.Url));
    }
  } catch (...) {
    if (win::SUCCEEDED(result)) result = win::E_FAIL;
  }
  delete callback;
  return result;
}

unsigned DownloadAction(win::MSIHANDLE session) {
  unsigned code = 0;
  try {
    CMsiCustomAction action(session);
    if (!action.IsNormalRun()) return 1;
    const OwnedText data = action.GetCustomActionData();
    if (!data) return 1;
    CMsiDownload2& app = TheApp();
    if (!app.ParseNameAndLocation(data)) return 1;
    app.TargetField = GetDataField(data, 2, u';');
    app.ResultField = GetDataField(data, 3, u';');
    if (!HasText(app.TargetField) && !StartsWith(app.ResultField, u"@")) return win::ERROR_INVALID_PARAMETER;

    // Only positive numbers count: 0, a negative or a missing field is "not given".
    const std::int32_t ticks = ReadDecimal(GetDataField(data, 4, u';'));
    if (ticks > 0) app.ProgressTicks = ticks;
    const std::int32_t total = ReadDecimal(GetDataField(data, 5, u';'));
    const std::int32_t reset_total = total > 0 ? total : app.ProgressTicks;

    if (action.IsLogging())
      action.LogInfo(FormatText(u"Downloading %1 from %2 to %3", {app.NameField, app.LocationField, app.TargetField}));
    CDownloadTask task(*app.LocationField);
    const win::HRESULT result = DownloadFile(action, task, reset_total);
    if (win::FAILED(result)) {
      code = win::HRESULT_CODE(result);
      if (code != win::ERROR_CANCELLED)
        action.ReportError(DownloadErrorText(result, task.Url.empty() ? *app.LocationField : task.Url));
    }
  } catch (...) {
  }
  return code;
}

}  // namespace custom_actions
