// The install stage: the product package that the download stage left at
// DownloadTarget is installed (a different installed build removed first,
// with the user's consent; the same build repaired), then kept for later
// maintenance.  Holds no OS code.
#include "common/hresult.h"
#include "common/text.h"
#include "package/msi_package.h"
#include "setup/resource_ids.h"
#include "setup/setup_run.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/user.h"

namespace setup {

namespace {

// How long the stage waits for other setups after a removal: 21 looks,
// 200 ms apart.
constexpr int kSetupWaitLooks = 21;
constexpr win::DWORD kSetupWaitPause = 200;

bool IsDifferentBuildInstalled(CMsiPackage& package, win::INT state) {
  // An empty package code on either side counts as the same build: repaired.
  return IsProductPresent(state) && package.QueryInstalledProduct() && !package.PackageCode.empty() &&
         !package.InstalledPackageCode.empty() &&
         !common::EqualsNoCase(package.PackageCode, package.InstalledPackageCode);
}

// Gives other setup programs a moment to let go of the setup lock, keeping
// the thread's message queue looked at meanwhile.
void WaitForOtherSetups() {
  for (int look = 0; look < kSetupWaitLooks && IsSetupRunning(); ++look) {
    win::Sleep(kSetupWaitPause);
    win::MSG message{};
    win::PeekMessageW(&message, nullptr, 0, 0, win::PM_NOREMOVE);
  }
}

// Removes the installed build through a package object of its own.
win::HRESULT RemoveInstalledBuild(const std::u16string& package_path) {
  win::HRESULT hr = win::S_OK;
  try {
    CMsiPackage installed(package_path.c_str());
    hr = installed.Uninstall();
    if (hr >= 0) WaitForOtherSetups();
  } catch (...) {
    // The removal's result so far stands; the checks that follow decide.
  }
  return hr;
}

// A double quote inside the location would end the quoted value early and
// let the rest read as further properties: doubled, it stays one character.
std::u16string QuotedValue(const std::u16string& value) {
  std::u16string quoted;
  for (const char16_t c : value) {
    quoted += c;
    if (c == u'"') quoted += u'"';
  }
  return quoted;
}

}  // namespace

win::HRESULT CSetupRun::InstallProduct() {
  CMsiPackage package;
  const bool administrative = (Flags & SETUP_ADMIN_INSTALL) != 0;
  const bool keep_download = (Flags & SETUP_KEEP_DOWNLOAD) != 0;

  win::INT state = package.Open(DownloadTarget.c_str());
  if (IsDifferentBuildInstalled(package, state)) {
    win::HRESULT hr = win::S_OK;
    const std::u16string question =
        FormatResourceString(IDS_REMOVE_PROMPT, {package.InstalledProductName, package.InstalledVersion});
    if (win::MessageBoxW(nullptr, question.c_str(), Title.c_str(), win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
      hr = common::HRESULT_FROM_WIN32(win::ERROR_INSTALL_USEREXIT);
    else
      hr = RemoveInstalledBuild(DownloadTarget);

    if (hr >= 0 && IsSetupRunning()) hr = common::HRESULT_FROM_WIN32(win::ERROR_INSTALL_ALREADY_RUNNING);
    if (hr >= 0) {
      state = package.Open(DownloadTarget.c_str());
      if (IsProductPresent(state)) hr = common::HRESULT_FROM_WIN32(win::ERROR_PRODUCT_VERSION);
    }
    if (hr < 0) {
      if (!keep_download) win::DeleteFileW(DownloadTarget.c_str());
      ReportError(hr, false);
      return hr;
    }
  }

  package.LogFile = LogFile;
  win::HRESULT hr = PrepareSource(package, PackageFileName, DownloadTarget);
  if (hr < 0) {
    ReportError(hr, false);  // the download stays where it is
    return hr;
  }

  const std::u16string command_line = common::Format(
      u"%s CABSOURCE=\"%s\"", {BuildCommandLine(state, administrative), QuotedValue(DownloadPath)});
  hr = package.Install(command_line.c_str());
  if (hr < 0) {
    // The installer's own dialogs have told the user; a failed or cancelled
    // installation keeps the download for another try.  An installation
    // turned away because another one runs showed nothing, so the setup
    // says why.
    const bool turned_away = common::HRESULT_CODE(hr) == win::ERROR_INSTALL_ALREADY_RUNNING;
    const win::HRESULT failure = ReportError(hr, !turned_away);
    if (failure < 0 || common::HRESULT_CODE(hr) == win::ERROR_INSTALL_USEREXIT) return 1;
  }

  hr = CacheSource(package, PackageFileName);
  if (hr < 0) ReportError(hr, false);
  return hr;
}

}  // namespace setup
