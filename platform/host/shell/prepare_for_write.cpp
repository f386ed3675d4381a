// SHPathPrepareForWriteW: makes sure a folder exists before files are written
// into it, creating it outright or after asking the user.
#include <sys/stat.h>

#include <cerrno>

#include "common/hresult.h"
#include "common/text.h"
#include "kernel/path_text.h"
#include "shell/path_syntax.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"

namespace winhost {
namespace {

enum class Found { Folder, File, Missing };

// Any stat failure, not only a missing entry, counts as Missing. stat follows symbolic links, so a
// link to a folder counts as a Folder.
Found Look(const std::string& host) {
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) return Found::Missing;
  return S_ISDIR(info.st_mode) ? Found::Folder : Found::File;
}

// Creates every missing folder of the chain.
win::HRESULT CreateChain(const std::string& host) {
  // Makes each prefix that ends just before a '/', then the whole path. Starting at 1 skips the
  // bare root of an absolute path, so "/a/b" gives the steps "/a" and "/a/b".
  for (std::size_t at = 1; at <= host.size(); ++at) {
    if (at < host.size() && host[at] != '/') continue;
    const std::string step = host.substr(0, at);
    // EEXIST is accepted so that folders already present are passed over.
    if (mkdir(step.c_str(), 0777) != 0 && errno != EEXIST)
      return common::HRESULT_FROM_WIN32(Win32FromErrno(errno));
  }
  // An existing file at the last step also gives EEXIST, so this final check turns that case into
  // ERROR_DIRECTORY.
  return Look(host) == Found::Folder ? win::S_OK : common::HRESULT_FROM_WIN32(win::ERROR_DIRECTORY);
}

bool UserAgreesToCreate(win::HWND owner, const std::u16string& folder) {
  const std::u16string text = u"The folder '" + folder + u"' doesn't exist.  Do you want to create it?";
  return win::MessageBoxW(owner, text.c_str(), u"Create Folder", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

}  // namespace
}  // namespace winhost

namespace win {

HRESULT SHPathPrepareForWriteW(HWND owner, void*, LPCWSTR path, DWORD flags) {
  if (!path) return E_INVALIDARG;
  std::u16string folder(path);
  if (flags & SHPPFW_IGNOREFILENAME) {
    PathRemoveFileSpecW(folder.data());
    // The in-place edit only moves the terminator, so the string is cut back to its terminated
    // length before it is used.
    folder.resize(common::Length(folder.c_str()));
  }
  // The host path is taken before trailing separators are trimmed; the trimmed form is used only
  // for the prompt and the relative-path test.
  const std::string host = winhost::HostPath(folder);
  // Drops trailing separators except one after a drive colon: "C:\dir\\" becomes "C:\dir", while
  // "C:\" stays.
  while (!folder.empty() && folder.size() > 1 && winhost::paths::IsSeparator(folder.back()) &&
         folder[folder.size() - 2] != u':')
    folder.pop_back();
  switch (winhost::Look(host)) {
    case winhost::Found::Folder: return S_OK;
    case winhost::Found::File: return common::HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    case winhost::Found::Missing: break;
  }
  const bool may_create = (flags & (SHPPFW_DIRCREATE | SHPPFW_ASKDIRCREATE)) && !host.empty() &&
                          !winhost::paths::IsRelative(folder);
  if (!may_create) return common::HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  // SHPPFW_DIRCREATE wins over SHPPFW_ASKDIRCREATE, so with both set nobody is asked. Only a Yes
  // answer goes on to create.
  if ((flags & SHPPFW_ASKDIRCREATE) && !(flags & SHPPFW_DIRCREATE) && !winhost::UserAgreesToCreate(owner, folder))
    return common::HRESULT_FROM_WIN32(ERROR_CANCELLED);
  return winhost::CreateChain(host);
}

}  // namespace win
