// Files and folders: CreateFileW and its handles, reading, writing, deleting,
// copying, moving, folders and attributes, on host paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "kernel/file_errors.h"
#include "kernel/kernel_object.h"
#include "kernel/path_text.h"
#include "win/kernel.h"

namespace winhost {
namespace {

constexpr win::DWORD kTruncateExisting = 5;
constexpr win::DWORD kErrorDirNotEmpty = 145;
constexpr win::DWORD kErrorNotSameDevice = 17;

// Owns a host file descriptor and closes it when the last reference to the kernel object goes
// away.
class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : fd_(fd) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Disposition {
  win::DWORD value;
  int flags;
  bool reports_existing;  ///< ERROR_ALREADY_EXISTS when the file was there
};
// Maps each creation disposition to open flags; a value not listed here makes CreateFileW fail
// with ERROR_INVALID_PARAMETER.
constexpr Disposition kDispositions[] = {
    {win::CREATE_NEW, O_CREAT | O_EXCL, false},
    {win::CREATE_ALWAYS, O_CREAT | O_TRUNC, true},
    {win::OPEN_EXISTING, 0, false},
    {win::OPEN_ALWAYS, O_CREAT, true},
    {kTruncateExisting, O_TRUNC, false},
};

const Disposition* FindDisposition(win::DWORD value) {
  for (const auto& d : kDispositions)
    if (d.value == value) return &d;
  return nullptr;
}

int AccessFlags(win::DWORD access) {
  const bool read = access & win::GENERIC_READ, write = access & win::GENERIC_WRITE;
  // With neither GENERIC_READ nor GENERIC_WRITE the file opens read-only; write alone gives
  // O_WRONLY, so a later ReadFile on that handle fails.
  return read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A null path is an invalid parameter and an empty one a path not found; either sets the last
// error and returns false.
bool ValidPath(const char16_t* path) {
  if (!path) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!*path) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  // Loops over partial writes and retries on EINTR; a write of zero bytes counts as failure, so
  // the loop cannot spin.
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyContent(int from, int to) {
  // Copies in 64 KiB pieces held on the stack; a read of zero bytes is the end of the source and
  // means success.
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(from, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, chunk, static_cast<std::size_t>(n))) return false;
  }
}

// The copy is written beside the target under a private name and put in
// place in one step, so a failed copy never leaves a half-written target.
bool CopyFileContents(const std::string& from, const std::string& to, bool fail_if_exists) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return FailFileOperation(errno, from);
  struct stat source_info {}, target_info {};
  fstat(source, &source_info);
  if (S_ISDIR(source_info.st_mode)) {
    close(source);
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  // Example: with fail_if_exists false and a different regular file as target, error stays 0 and
  // the copy replaces that file; the same inode gives ERROR_SHARING_VIOLATION and a folder gives
  // ERROR_ACCESS_DENIED.
  if (stat(to.c_str(), &target_info) == 0) {
    const bool same = target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino;
    const win::DWORD error = fail_if_exists ? win::ERROR_FILE_EXISTS
                             : same          ? win::ERROR_SHARING_VIOLATION
                             : S_ISDIR(target_info.st_mode) ? win::ERROR_ACCESS_DENIED
                                                            : 0;
    if (error) {
      close(source);
      win::SetLastError(error);
      return false;
    }
  }
  // The pid in the temporary name keeps two processes copying to the same target apart; O_EXCL
  // refuses a leftover of the same name instead of writing into it.
  const std::string temporary = to + ".~copy" + std::to_string(getpid());
  const int target = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source_info.st_mode & 07777);
  if (target < 0) {
    close(source);
    return FailFileOperation(errno, to);
  }
  bool ok = CopyContent(source, target);
  // errno is saved here because close and the calls after it can change it.
  int error = errno;
  // A failing close counts as a failed copy.
  ok = (close(target) == 0) && ok;
  close(source);
  if (ok) {
    // link() refuses an existing name, which rename() would replace.
    ok = fail_if_exists ? link(temporary.c_str(), to.c_str()) == 0 : rename(temporary.c_str(), to.c_str()) == 0;
    error = errno;
  }
  // After rename the temporary name no longer exists and this unlink does nothing; after link it
  // removes the extra name and leaves the target; after a failure it deletes the partial copy.
  unlink(temporary.c_str());
  if (!ok) {
    // EEXIST here comes from link, when the target appeared during the copy.
    win::SetLastError(error == EEXIST ? win::ERROR_FILE_EXISTS : FileErrorOf(error, to));
    return false;
  }
  return true;
}

}  // namespace
}  // namespace winhost

namespace win {

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD, const void*, DWORD disposition, DWORD attributes, HANDLE) {
  using namespace winhost;
  const Disposition* how = FindDisposition(disposition);
  if (!how) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!ValidPath(path)) return INVALID_HANDLE_VALUE;
  const std::string host = HostPath(path);
  // Checked before open, since O_CREAT makes the file exist either way; only CREATE_ALWAYS and
  // OPEN_ALWAYS report it.
  const bool existed = Exists(host);
  // FILE_ATTRIBUTE_READONLY gives a file without write bits, which open applies only when it
  // creates the file.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const int fd = open(host.c_str(), AccessFlags(access) | how->flags | O_CLOEXEC, mode);
  if (fd < 0) {
    // EEXIST can come only from CREATE_NEW's O_EXCL, and it maps to ERROR_FILE_EXISTS.
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : FileErrorOf(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {  // folders are not opened as files
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = AddKernelObject(std::make_shared<FileObject>(fd));
  // The last error is set even on success, to ERROR_ALREADY_EXISTS or ERROR_SUCCESS as the table's
  // reports_existing decides.
  SetLastError(how->reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void*) {
  // *written is zeroed first, so a failure before any write reports zero bytes.
  if (written) *written = 0;
  const auto object = winhost::FindKernelObjectOf<winhost::FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (size && !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* bytes = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < size) {
    const ssize_t n = write(object->fd(), bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      // A zero-byte write is treated as a full disk (ENOSPC), and EBADF as a handle opened without
      // write access; *written then reports the bytes that did go out.
      SetLastError(n < 0 && errno == EBADF ? ERROR_ACCESS_DENIED : winhost::Win32FromErrno(n < 0 ? errno : ENOSPC));
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read_count, void*) {
  if (read_count) *read_count = 0;
  const auto object = winhost::FindKernelObjectOf<winhost::FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (size && !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char* bytes = static_cast<char*>(data);
  DWORD done = 0;
  while (done < size) {  // a file read stops short only at its end
    const ssize_t n = read(object->fd(), bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // EBADF means the handle was opened without read access.
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return FALSE;
    }
    // End of file ends the loop with TRUE and a short count; a read that starts at end of file
    // gives TRUE and zero bytes.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read_count) *read_count = done;
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (!winhost::ValidPath(path)) return FALSE;
  const std::string host = winhost::HostPath(path);
  // A folder is refused with ERROR_ACCESS_DENIED instead of whatever error unlink would give.
  if (winhost::IsFolder(host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return unlink(host.c_str()) == 0 ? TRUE : winhost::FailFileOperation(errno, host);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  if (!winhost::ValidPath(from) || !winhost::ValidPath(to)) return FALSE;
  return winhost::CopyFileContents(winhost::HostPath(from), winhost::HostPath(to), fail_if_exists != FALSE);
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  using namespace winhost;
  if (!ValidPath(from) || !ValidPath(to)) return FALSE;
  const std::string source = HostPath(from), target = HostPath(to);
  struct stat info {};
  // lstat rather than stat, so a symbolic link is moved as itself, even a dangling one.
  if (lstat(source.c_str(), &info) != 0) return FailFileOperation(errno, source);
  // An existing target is refused before rename, which would otherwise replace it.
  if (Exists(target)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(source.c_str(), target.c_str()) == 0) return TRUE;
  if (errno != EXDEV) return FailFileOperation(errno, target);
  // Another file system: files are copied and the original removed; folders are not moved.
  if (S_ISDIR(info.st_mode)) {
    SetLastError(kErrorNotSameDevice);
    return FALSE;
  }
  // fail_if_exists is true here, so a target that appeared in the meantime is not overwritten.
  if (!CopyFileContents(source, target, true)) return FALSE;
  if (unlink(source.c_str()) != 0) {
    const int error = errno;
    // If the source cannot be removed, the copy is deleted, so the move fails without leaving the
    // file in two places.
    unlink(target.c_str());
    return FailFileOperation(error, source);
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, const void*) {
  if (!winhost::ValidPath(path)) return FALSE;
  const std::string host = winhost::HostPath(path);
  // 0777 is narrowed by the process umask, and a missing parent folder is not created.
  if (mkdir(host.c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return winhost::FailFileOperation(errno, host);
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (!winhost::ValidPath(path)) return FALSE;
  const std::string host = winhost::HostPath(path);
  if (rmdir(host.c_str()) == 0) return TRUE;
  // POSIX allows either ENOTEMPTY or EEXIST for a folder that is not empty.
  if (errno == ENOTEMPTY || errno == EEXIST) {
    SetLastError(winhost::kErrorDirNotEmpty);
    return FALSE;
  }
  // ENOTDIR on a path that exists means the path names a file, which is reported as
  // ERROR_DIRECTORY.
  if (errno == ENOTDIR && winhost::Exists(host)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  return winhost::FailFileOperation(errno, host);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!winhost::ValidPath(path)) return INVALID_FILE_ATTRIBUTES;
  const std::string host = winhost::HostPath(path);
  struct stat info {};
  if (stat(host.c_str(), &info) != 0) {
    winhost::FailFileOperation(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A folder reports only FILE_ATTRIBUTE_DIRECTORY; a file is read-only exactly when its owner
  // write bit is clear.
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

}  // namespace win
