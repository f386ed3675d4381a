// Downloads are written to a partial file and renamed into place, so nothing
// under the target name can be half a package.  The file is locked while its
// download lives, so that a later download can tell a killed run's leftover.
#include "urlmon/partial_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/hresult.h"
#include "kernel/path_text.h"
#include "urlmon/partial_leftovers.h"
#include "win/errors.h"

namespace winhost {
namespace {

constexpr int kCreateTries = 4;

/// The process's umask, read without changing it (umask() would, for a
/// moment, for every thread).
mode_t CurrentUmask() {
  char text[4096];
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 022;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 022;
  text[got] = 0;
  const char* line = strstr(text, "Umask:");
  return line ? static_cast<mode_t>(strtoul(line + 6, nullptr, 8)) : 022;
}

/// Locks a freshly made partial file and checks that it still has its name.
bool HoldsItsName(int fd, const std::string& path) {
  if (LockPartialFile(fd) == PartialLock::kHeldByAnother) return false;
  struct stat opened{}, named{};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

PartialFile::PartialFile(std::string target) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  struct stat info{};
  if (name.empty() || (stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    open_result_ = Fail(EISDIR);
    return;
  }
  // Keep the name short enough for the file system whatever the target is.
  const std::string pattern = folder + "." + name.substr(0, 200) + ".XXXXXX.part";
  for (int tries = 0; tries < kCreateTries && fd_ < 0; ++tries) {
    std::string path = pattern;
    const int fd = mkostemps(path.data(), 5, O_CLOEXEC);
    if (fd < 0) {
      // The name is new, so a missing entry is the folder: as the platform says.
      open_result_ = errno == ENOENT ? error_ = common::HRESULT_FROM_WIN32(win::ERROR_PATH_NOT_FOUND) : Fail(errno);
      return;
    }
    if (HoldsItsName(fd, path)) {
      fd_ = fd;
      path_ = path;
    } else {
      close(fd);  // another download's sweep took it for a leftover: it removes it
    }
  }
  if (fd_ < 0) {
    open_result_ = Fail(EAGAIN);
    return;
  }
  fchmod(fd_, 0666 & ~CurrentUmask());  // as a plainly created file would be
  RemoveLeftoverPartialFiles(folder);
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !path_.empty()) unlink(path_.c_str());
}

win::HRESULT PartialFile::Fail(int error) {
  error_ = common::HRESULT_FROM_WIN32(error == EISDIR ? win::ERROR_ACCESS_DENIED : Win32FromErrno(error));
  return error_;
}

bool PartialFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    size_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool PartialFile::Restart() {
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
    Fail(errno);
    return false;
  }
  size_ = 0;
  return true;
}

win::HRESULT PartialFile::Commit() {
  if (fd_ < 0) return error_ ? error_ : Fail(EBADF);
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) return Fail(errno);  // a late write error (full disk) shows here
  if (rename(path_.c_str(), target_.c_str()) != 0) return Fail(errno);
  committed_ = true;
  return 0;
}

}  // namespace winhost
