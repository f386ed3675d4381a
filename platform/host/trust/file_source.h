// Read-only access to the file being verified, by offset, in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace winhost::trust {

/// Receives consecutive pieces of a byte range.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

class FileSource {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource();

  /// Opens a host path for reading; false with `open_error` set to the
  /// Win32 code of the failure.
  bool Open(const std::string& path, std::uint32_t* open_error);
  std::uint64_t size() const { return size_; }

  /// Reads exactly `size` bytes at `offset`; false when they are not there.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  /// Hands [offset, offset + length) to `sink` in pieces of at most 64 KiB.
  bool Feed(std::uint64_t offset, std::uint64_t length, const ByteSink& sink) const;

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace winhost::trust
