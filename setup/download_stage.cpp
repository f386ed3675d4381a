// The download stage: the embedded download package is written to a
// temporary file, told what to fetch and where to put it, and installed;
// its own dialogs show the progress.  Holds no OS code.
#include "common/hresult.h"
#include "package/msi_package.h"
#include "setup/download_properties.h"
#include "setup/setup_run.h"
#include "setup/temporary_package.h"
#include "setup/text_buffer.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/shell.h"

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

/// A file already at the download target, moved aside while the download
/// package runs.  The package verifies whatever lies at the target, also
/// when it found nothing to fetch, so an earlier file there would pass for
/// this run's download.  It comes back when the run fails, and goes once a
/// verified download has taken its place.
class PreviousDownload {
 public:
  explicit PreviousDownload(const std::u16string& target) : target_(target) {}
  PreviousDownload(const PreviousDownload&) = delete;
  PreviousDownload& operator=(const PreviousDownload&) = delete;

  /// Moves the file aside, into a GUID-named file of the same folder; 0
  /// when there is none or it moved.
  win::HRESULT SetAside() {
    if (!FileExists(target_)) return 0;
    PathBuffer folder(target_);
    win::PathRemoveFileSpecW(folder.data());
    aside_ = NewGuidPathIn(folder.str(), u".tmp");
    if (aside_.empty()) return common::HRESULT_FROM_WIN32(win::ERROR_FILENAME_EXCED_RANGE);
    if (win::MoveFileW(target_.c_str(), aside_.c_str())) return 0;
    aside_.clear();
    return common::HResultFromLastErrorOr(win::E_FAIL);
  }

  /// After the download package: what a failed run left at the target is
  /// unverified and goes; the earlier file comes back.  A package the
  /// installer turned away (another installation runs) left nothing: what
  /// lies at the target by now is another setup's download and stays.
  void Settle(bool downloaded, bool turned_away) {
    if (!downloaded && !turned_away) win::DeleteFileW(target_.c_str());
    if (aside_.empty()) return;
    if (downloaded) win::DeleteFileW(aside_.c_str());
    else if (!win::MoveFileW(aside_.c_str(), target_.c_str()) && turned_away) win::DeleteFileW(aside_.c_str());
  }

 private:
  const std::u16string target_;
  std::u16string aside_;
};

}  // namespace

win::HRESULT CSetupRun::DownloadProduct() {
  win::HRESULT hr = PrepareDownloadTarget();
  std::u16string temporary_package;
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
      PreviousDownload previous(DownloadTarget);
      hr = previous.SetAside();
      if (hr >= 0) {
        hr = RunDownloadPackage(temporary_package, request);
        previous.Settle(hr >= 0, common::HRESULT_CODE(hr) == win::ERROR_INSTALL_ALREADY_RUNNING);
      }
    }
  }
  if (!temporary_package.empty()) win::DeleteFileW(temporary_package.c_str());
  if (hr < 0) ReportError(hr, false);
  return hr;
}

}  // namespace setup
