// The DownloadExec action: downloads a program, runs it, waits for it and
// deletes it.
#include <cstdint>
#include <utility>

#include "custom_actions/actions.h"
#include "custom_actions/application.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/download_texts.h"
#include "custom_actions/msi_custom_action.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace custom_actions {
namespace {

constexpr win::DWORD kNoZoneCheck = 0x800000;
constexpr win::INT kShowNormal = 1;
constexpr unsigned kStartOutOfResources = 8;

// The owner window of the installer's user interface, left as it was.
win::HWND InstallerOwnerWindow() {
  win::HWND owner = nullptr;
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NOCHANGE, &owner);
  win::HWND restore = owner;
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NOCHANGE, &restore);
  return owner;
}

// Starts the file with its default verb and waits for it; 0, or the
// shell's start error value.
unsigned RunAndWait(const std::u16string& file, win::HWND owner) {
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = win::SEE_MASK_NOCLOSEPROCESS | win::SEE_MASK_FLAG_NO_UI | kNoZoneCheck;
  info.hwnd = owner;
  info.lpFile = file.c_str();
  info.nShow = kShowNormal;
  if (!win::ShellExecuteExW(&info)) {
    // The value 0 ("out of memory or resources") must not read as success.
    const auto value = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(info.hInstApp));
    return value != 0 ? value : kStartOutOfResources;
  }
  if (info.hProcess) {
    win::WaitForSingleObject(info.hProcess, win::INFINITE);
    win::CloseHandle(info.hProcess);
  }
  return 0;
}

}  // namespace

unsigned DownloadExecBody(win::MSIHANDLE session, bool downloaded) {
  unsigned code = 0;
  try {
    CMsiCustomAction action(session);
    if (!action.IsNormalRun()) return win::ERROR_INVALID_PARAMETER;
    const OwnedText data = action.GetCustomActionData();
    if (!data) return win::ERROR_INVALID_PARAMETER;
    CMsiDownload2& app = TheApp();
    app.NameField = GetDataField(data, 0, u';');
    if (!app.NameField) return win::ERROR_INVALID_PARAMETER;
    app.TargetField = GetDataField(data, 2, u';');
    app.ResultField = GetDataField(data, 3, u';');
    if (!HasText(app.TargetField) && !StartsWith(app.ResultField, u"@")) return win::ERROR_INVALID_PARAMETER;

    // The target is taken over; otherwise the property the Download half
    // just set (the name without its first "@": "@@X" reads "@X").
    OwnedText file;
    if (HasText(app.TargetField))
      file = std::exchange(app.TargetField, std::nullopt);
    else
      file = action.GetProperty(app.ResultField->substr(1));
    if (!file) return 0;

    if (!downloaded) action.ActionStart(u"Setup", u"Running %s setup", *app.NameField);
    action.ActionData(FormatText(u"Running %1", {LastComponent(*file)}), 0);
    action.ShowCancelButton(false);
    const win::HWND owner = InstallerOwnerWindow();
    if (action.IsLogging()) action.LogInfo(FormatText(u"Execute %1", {file}));
    code = RunAndWait(*file, owner);
    action.ShowCancelButton(true);
    if (win::DeleteFileW(file->c_str()) && action.IsLogging()) action.LogInfo(FormatText(u"Deleted %1", {file}));
  } catch (...) {
  }
  return code;
}

unsigned DownloadExecAction(win::MSIHANDLE session) {
  const unsigned downloaded = DownloadAction(session);
  if (downloaded != 0 && downloaded != 1) return downloaded;
  return DownloadExecBody(session, downloaded == 0);
}

}  // namespace custom_actions
