// Local files are read in large blocks and written to the partial file, so a
// big package copies in bounded memory and the caller can stop it.
#include "urlmon/file_transfer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/hresult.h"
#include "kernel/path_text.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

// Each read takes at most 1 MiB, so memory stays bounded for any file size; Data is called once
// per block.
constexpr std::size_t kBlock = 1024 * 1024;

win::HRESULT ResultOfErrno(int error) {
  // A missing file and a path through a non-folder both count as not found.
  if (error == ENOENT || error == ENOTDIR) return win::INET_E_RESOURCE_NOT_FOUND;
  return common::HRESULT_FROM_WIN32(Win32FromErrno(error));
}

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

TransferOutcome FetchFromFile(const Location& location, PartialFile& file, BindSession& session) {
  ReadOnlyFile source(location.file_path);
  if (source.fd() < 0) return {ResultOfErrno(errno), 0};
  struct stat info{};
  if (fstat(source.fd(), &info) != 0) return {ResultOfErrno(errno), 0};
  // Directories are rejected before anything is read.
  if (S_ISDIR(info.st_mode)) return {win::INET_E_RESOURCE_NOT_FOUND, 0};
  // Pipes and devices have no known size, so their total is reported as 0.
  const std::uint64_t total = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t got = read(source.fd(), block.data(), block.size());
    // An interrupted read is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {ResultOfErrno(errno), 0};
    if (got == 0) break;
    if (!file.Write(block.data(), static_cast<std::size_t>(got))) return {file.error(), 0};
    // file.size() is the count of bytes written so far; false here means the caller asked to stop.
    if (!session.Data(file.size(), total)) return {win::E_ABORT, 0};
  }
  // The total is the number of bytes actually copied, not st_size, so a file that changes size
  // while being read still reports what was written.
  return {win::S_OK, file.size()};
}

}  // namespace winhost
