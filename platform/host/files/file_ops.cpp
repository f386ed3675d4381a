// POSIX file operations behind the install transaction.
#include "files/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "kernel/path_text.h"

namespace winhost::files {
namespace {

// A 1 MiB buffer is used for the read/write copy. Each copy_file_range call asks for up to 16 MiB.
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kKernelCopyChunk = 16u << 20;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor over without closing it, so the caller can check close's own result.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Loops over partial writes and retries on EINTR. A write of 0 bytes counts as failure, so the
// loop cannot spin forever.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

enum class KernelCopy { Done, Failed, NotOffered };

// Copies in the kernel, without passing the bytes through this process.
// NotOffered (with nothing written) when the file systems cannot.
KernelCopy CopyInKernel(int in, int out) {
  bool copied_any = false;
  for (;;) {
    // Null offsets make the kernel use and advance both files' positions. A return of 0 means the
    // input is at its end.
    const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, kKernelCopyChunk, 0);
    if (copied > 0) {
      copied_any = true;
      continue;
    }
    if (copied == 0) return KernelCopy::Done;
    if (errno == EINTR) continue;
    const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    // An unsupported-copy error counts as NotOffered only while nothing has been copied. After any
    // bytes, it is reported as Failed.
    return unsupported && !copied_any ? KernelCopy::NotOffered : KernelCopy::Failed;
  }
}

// Copies the bytes of one open file into another; errno tells why not.
bool CopyBytes(int in, int out) {
  // The read/write loop runs only when the kernel copy was not offered. Both descriptors are still
  // at their starting positions then.
  if (const KernelCopy kernel = CopyInKernel(in, out); kernel != KernelCopy::NotOffered)
    return kernel == KernelCopy::Done;
  std::string buffer(kCopyChunk, '\0');
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) return false;
  }
}

}  // namespace

FileResult FileResult::FromErrno(int error, const std::string& what, const std::string& path) {
  FileResult result;
  // The errno value is translated to a Win32 code, so callers see Windows error numbers.
  result.code = Win32FromErrno(error);
  if (result.code == 0) result.code = 29;  // ERROR_WRITE_FAULT: never report a failure as success
  result.message = what + " '" + path + "': " + std::strerror(error);
  return result;
}

// lstat does not follow links, so a dangling symbolic link still exists.
bool PathExists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info{};
  // A symbolic link to a folder is not a folder here.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFolderEmpty(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  // A folder that cannot be opened counts as not empty.
  if (!dir) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : path.substr(0, slash);
}

FileResult CopyRegularFile(const std::string& from, const std::string& to) {
  Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return FileResult::FromErrno(errno, "Cannot open", from);
  struct stat info{};
  if (fstat(in.get(), &info) != 0) return FileResult::FromErrno(errno, "Cannot read", from);
  // Any entry that is not a regular file is refused, reported as EISDIR.
  if (!S_ISREG(info.st_mode)) return FileResult::FromErrno(EISDIR, "Not a file", from);
  // Bytes go to "<to>.partial" first and are renamed into place. `to` therefore appears only when
  // complete, and the partial file is unlinked on failure.
  const std::string partial = to + ".partial";
  // The new file takes the source's permission bits, subject to the process umask.
  Descriptor out(open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777));
  if (out.get() < 0) return FileResult::FromErrno(errno, "Cannot create", partial);
  if (!CopyBytes(in.get(), out.get())) {
    const int error = errno;
    unlink(partial.c_str());
    return FileResult::FromErrno(error, "Cannot copy", from);
  }
  // close is checked because a delayed write error can first show there. The rename happens only
  // after a successful close.
  if (close(out.release()) != 0 || rename(partial.c_str(), to.c_str()) != 0) {
    const int error = errno;
    unlink(partial.c_str());
    return FileResult::FromErrno(error, "Cannot write", to);
  }
  return FileResult::Ok();
}

FileResult MovePath(const std::string& from, const std::string& to) {
  // rename cannot cross file systems. On EXDEV the file is copied and the source is then unlinked.
  if (rename(from.c_str(), to.c_str()) == 0) return FileResult::Ok();
  if (errno != EXDEV) return FileResult::FromErrno(errno, "Cannot move", from);
  FileResult copied = CopyRegularFile(from, to);
  if (!copied) return copied;
  if (unlink(from.c_str()) != 0) return FileResult::FromErrno(errno, "Cannot remove", from);
  return FileResult::Ok();
}

}  // namespace winhost::files
