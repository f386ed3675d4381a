// The download stage: the embedded download package is written to a
// temporary file, told what to fetch and where to put it, and installed;
// its own dialogs show the progress.  Holds no OS code.
#include "common/hresult.h"
#include "package/msi_package.h"
#include "setup/download_properties.h"
#include "setup/setup_run.h"
#include "setup/temporary_package.h"
#include "win/kernel.h"

namespace setup {

namespace {

bool FileExists(const std::u16string& path) { return win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES; }

/// Installs the download package at `package_path` with full UI.
win::HRESULT RunDownloadPackage(const std::u16string& package_path, const DownloadRequest& request) {
  CMsiPackage package;
  package.PackagePath = package_path;
  WriteDownloadProperties(package, request);
  return package.Install(u"");
}

}  // namespace

win::HRESULT CSetupRun::DownloadProduct() {
  win::HRESULT hr = PrepareDownloadTarget();
  std::u16string temporary_package;
  bool target_was_there = true;
  if (hr >= 0) {
    const DownloadRequest request{ProductName, DownloadPath, DownloadTarget, GetPlatformSuffixes(), PackageFileName};
    hr = CheckDownloadRequest(request);
    if (hr >= 0) {
      temporary_package = NewTemporaryPackagePath();
      hr = temporary_package.empty()
               ? common::HResultFromLastErrorOr(common::HRESULT_FROM_WIN32(win::ERROR_FILENAME_EXCED_RANGE))
               : WriteEmbeddedDownloadPackage(temporary_package);
    }
    if (hr >= 0) {
      target_was_there = FileExists(DownloadTarget);
      hr = RunDownloadPackage(temporary_package, request);
    }
  }
  if (!temporary_package.empty()) win::DeleteFileW(temporary_package.c_str());
  // A download that failed or was not verified must not stay behind as if
  // it were the product package; a file that was there before is kept.
  if (hr < 0 && !target_was_there) win::DeleteFileW(DownloadTarget.c_str());
  if (hr < 0) ReportError(hr, false);
  return hr;
}

}  // namespace setup
