// FileSource over POSIX descriptors: pread keeps no position, so readers of
// different regions never disturb each other.
#include "trust/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kernel/path_text.h"

namespace winhost::trust {

namespace {
constexpr std::size_t kPieceSize = 64 * 1024;
}

FileSource::~FileSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileSource::Open(const std::string& path, std::uint32_t* open_error) {
  // O_CLOEXEC keeps the descriptor out of any program this process executes.
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (descriptor_ < 0 || fstat(descriptor_, &info) != 0) {
    *open_error = Win32FromErrno(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *open_error = 5;  // ERROR_ACCESS_DENIED, as for a folder opened as a file
    return false;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool FileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  // The checks run in this order so the subtraction cannot wrap. With size_ 100 and offset 90, any
  // size above 10 is refused.
  if (offset > size_ || size > size_ - offset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t got = pread(descriptor_, out, size, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    // A zero return means the file ended early, for example because it shrank after Open, so the
    // read fails.
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool FileSource::Feed(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const {
  if (offset > size_ || length > size_ - offset) return false;
  // One buffer is reused for every piece.
  std::vector<std::uint8_t> piece(kPieceSize);
  while (length > 0) {
    const std::size_t n = length < kPieceSize ? static_cast<std::size_t>(length) : kPieceSize;
    if (!ReadAt(offset, piece.data(), n)) return false;
    // If a later piece fails, sink has already received the earlier ones.
    sink(piece.data(), n);
    offset += n;
    length -= n;
  }
  return true;
}

}  // namespace winhost::trust
