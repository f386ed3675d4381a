// Error codes of file operations, with the file/path distinction of the
// platform that errno does not make.
#include "kernel/file_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "kernel/path_text.h"
#include "win/errors.h"

namespace winhost {
namespace {

bool ParentFolderExists(const std::string& host_path) {
  std::string parent = host_path;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  const auto slash = parent.rfind('/');
  if (slash == std::string::npos) return true;  // relative to the current folder
  parent.resize(slash == 0 ? 1 : slash);
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

win::DWORD FileErrorOf(int error, const std::string& host_path) {
  if (error == ENOENT || error == ENOTDIR)
    return ParentFolderExists(host_path) ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND;
  return Win32FromErrno(error);
}

bool FailFileOperation(int error, const std::string& host_path) {
  win::SetLastError(FileErrorOf(error, host_path));
  return false;
}

}  // namespace winhost
