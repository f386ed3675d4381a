// A download in progress: a hidden file beside the target that becomes the
// target only when complete, and is removed otherwise (or, when the process
// is killed, by the next download to the same folder).
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace winhost {

class PartialFile {
 public:
  /// Creates ".<name>.XXXXXX.part" in the target's folder, locked for the
  /// life of the download, and removes the leftovers of killed downloads
  /// there.
  explicit PartialFile(std::string target);
  /// Removes the partial file unless it was committed.
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  /// S_OK, or the HRESULT of the file error that stopped creation.
  win::HRESULT open_result() const { return open_result_; }
  /// Appends; false on a write error (see error()).
  bool Write(const char* data, std::size_t size);
  /// Empties the file (a server that ignored a resume sends all again).
  bool Restart();
  std::uint64_t size() const { return size_; }
  /// The HRESULT of the last file error.
  win::HRESULT error() const { return error_; }
  /// Moves the finished file onto the target; S_OK or the file error.
  win::HRESULT Commit();

 private:
  win::HRESULT Fail(int error);

  std::string target_;
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool committed_ = false;
  win::HRESULT open_result_ = 0;
  win::HRESULT error_ = 0;
};

}  // namespace winhost
