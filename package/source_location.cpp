// Source locations of the installed product: the downloaded package under
// the product's recorded name before the install, and a copy in the
// product's Setup folder registered as a source after it.  Holds no OS code.
#include "common/hresult.h"
#include "package/msi_package.h"
#include "package/operation_handles.h"
#include "package/package_paths.h"
#include "win/kernel.h"
#include "win/msi.h"
#include "win/user.h"

namespace {

using package_detail::kValueBuffer;
using package_paths::Join;
using package_paths::SamePath;

constexpr win::DWORD kUserNameBuffer = 256;

std::u16string LongForm(const std::u16string& path) {
  char16_t buffer[kValueBuffer] = u"";
  const win::DWORD length = win::GetLongPathNameW(path.c_str(), buffer, kValueBuffer);
  return length > 0 && length < kValueBuffer ? std::u16string(buffer, length) : std::u16string();
}

bool IsFolder(const std::u16string& path) {
  const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
  return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

win::HRESULT LastErrorOrFail() {
  const win::DWORD error = win::GetLastError();
  return error ? common::HRESULT_FROM_WIN32(error) : win::E_FAIL;
}

std::u16string CurrentUserName() {
  char16_t buffer[kUserNameBuffer] = u"";
  win::DWORD size = kUserNameBuffer;
  win::GetUserNameW(buffer, &size);  // not examined
  return buffer;
}

// Puts the package at `copy_path`.  A download that is not to be kept is
// moved there when nothing is there yet (one rename on one file system, in
// place of copying a large file and deleting it); else it is copied.
bool PlacePackage(const std::u16string& local_package, const std::u16string& copy_path, bool keep_download,
                  bool* moved) {
  if (SamePath(local_package, copy_path)) return true;
  if (!keep_download && win::MoveFileW(local_package.c_str(), copy_path.c_str())) {
    *moved = true;
    return true;
  }
  return win::CopyFileW(local_package.c_str(), copy_path.c_str(), win::FALSE);
}

// The Setup folder of the product, created when missing, with the package
// in it; empty when it cannot be had.  `copy_path` receives where the
// package went, `moved` whether the download itself went there.
std::u16string PrepareSetupFolder(const std::u16string& install_location, const std::u16string& local_package,
                                  bool keep_download, std::u16string* copy_path, bool* moved) {
  const std::u16string location = LongForm(install_location);
  if (location.empty()) return {};
  const std::u16string setup_folder = Join(location, u"Setup");
  if (!IsFolder(setup_folder) && !win::CreateDirectoryW(setup_folder.c_str(), nullptr)) return {};
  *copy_path = Join(setup_folder, package_paths::FileNameOf(local_package));
  if (!PlacePackage(local_package, *copy_path, keep_download, moved)) return {};
  return setup_folder;
}

}  // namespace

// The package is not offered for copying back to the folder the product was
// first installed from: it takes the recorded name here, and the copy kept in
// the Setup folder afterwards is registered as a source, which is where
// repairs look.  Such an offer could not come up after the renaming anyway.
win::HRESULT CMsiPackage::PrepareSource(const std::u16string& package_file_name, const std::u16string& package_path,
                                        bool keep_download) {
  if (!SamePath(package_path, PackagePath)) Open(package_path.c_str());
  const std::u16string folder = package_paths::FolderOf(PackagePath);
  const std::u16string name = QueryInstalledProduct() ? package_paths::FileNameOf(SourcePackagePath)
                                                      : package_paths::SourceFileNamePart(package_file_name);
  const std::u16string target = Join(folder, name);
  if (SamePath(PackagePath, target)) return win::S_OK;
  if (!keep_download && win::MoveFileW(PackagePath.c_str(), target.c_str())) {
    PackagePath = target;
    return win::S_OK;
  }
  if (!win::CopyFileW(PackagePath.c_str(), target.c_str(), win::FALSE)) return LastErrorOrFail();
  if (!keep_download) win::DeleteFileW(PackagePath.c_str());  // a failure to delete is ignored
  PackagePath = target;
  return win::S_OK;
}

win::HRESULT CMsiPackage::CacheSourceInSetupFolder(const std::u16string& package_file_name, bool keep_download) {
  if (!QueryInstalledProduct()) return win::S_OK;
  std::u16string local_package, setup_path, copy_path;
  bool moved = false;
  if (!InstallLocation.empty()) {
    local_package = LongForm(PackagePath);
    if (!local_package.empty())
      setup_path = PrepareSetupFolder(InstallLocation, local_package, keep_download, &copy_path, &moved);
  }
  const std::u16string user = PerMachine ? std::u16string() : CurrentUserName();
  const char16_t* user_argument = PerMachine ? nullptr : user.c_str();
  win::HRESULT result = win::S_OK;
  if (!setup_path.empty())
    result = common::HRESULT_FROM_WIN32(
        win::MsiSourceListAddSourceW(ProductCode.c_str(), user_argument, 0, setup_path.c_str()));
  if (win::SUCCEEDED(result))
    result = common::HRESULT_FROM_WIN32(win::MsiSourceListAddSourceW(
        ProductCode.c_str(), user_argument, 0, package_paths::SourceFileNamePart(package_file_name).c_str()));
  if (win::SUCCEEDED(result))
    result = common::HRESULT_FROM_WIN32(win::MsiSourceListForceResolutionW(ProductCode.c_str(), user_argument, 0));
  if (win::SUCCEEDED(result) && !keep_download && !local_package.empty() && !SamePath(local_package, copy_path))
    win::DeleteFileW(local_package.c_str());  // a failure to delete is ignored; a moved download is gone already
  else if (!win::SUCCEEDED(result) && moved)
    win::CopyFileW(copy_path.c_str(), local_package.c_str(), win::TRUE);  // an unregistered package keeps its download
  return win::S_OK;
}
