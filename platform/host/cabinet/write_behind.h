// Writing extracted members on a thread of its own while libgcab
// decompresses the next ones, so that decompression and the file system's
// work (the writing, and whatever the taker of each member does with it)
// run side by side.  What waits to be written is bounded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "cabinet/cabinet_input.h"

namespace winhost::cabinet {

class WriteBehind {
 public:
  /// `queue_limit`: bytes that may wait to be written before Write blocks.
  /// `take`, when given, gets each file on the writer thread once written.
  WriteBehind(std::size_t queue_limit, TakeMember take);
  /// Finishes the queued files (their result is Finish's to report).
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  /// Queues `bytes` (a reference is taken) to be written as a new file at
  /// `file.path`; waits while the queue is full.
  void Write(Extracted file, GBytes* bytes);
  /// Waits until every queued file is written.  The first failure, naming
  /// its file, or success.
  CabinetResult Finish();
  /// Whether a file failed to be written or taken; what follows it is only
  /// dropped, so the extraction need not decompress it.
  bool Failed() const { return failed_.load(); }

 private:
  struct Pending {
    Extracted file;
    GBytes* bytes;
  };
  void Run();
  void WriteOne(const Pending& file);
  CabinetResult Take(const Extracted& file) const;

  const std::size_t queue_limit_;
  const TakeMember take_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Pending> queue_;
  std::size_t queued_bytes_ = 0;
  bool closing_ = false;
  bool room_wanted_ = false;  // a Write waits for the queue to shrink
  CabinetResult failure_;
  std::atomic<bool> failed_{false};  // failure_ is set: readable from any thread
  std::thread writer_;
};

}  // namespace winhost::cabinet
