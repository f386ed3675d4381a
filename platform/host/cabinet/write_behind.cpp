// The writer thread of extracted members.
#include "cabinet/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace winhost::cabinet {
namespace {

// The writer wakes once 1 MiB is queued, or earlier when room is wanted or the run is closing.
constexpr std::size_t kWakeBatch = 1u << 20;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // Loops over short writes: EINTR retries, and a write of 0 bytes counts as EIO so errno still
    // names an error.
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

win::DWORD CodeOf(int error) {
  switch (error) {
    case ENOSPC: return win::ERROR_DISK_FULL;
    case EACCES:
    case EPERM: return win::ERROR_ACCESS_DENIED;
    default: return win::ERROR_WRITE_FAULT;
  }
}

}  // namespace

WriteBehind::WriteBehind(std::size_t queue_limit, TakeMember take)
    : queue_limit_(queue_limit), take_(std::move(take)), writer_([this] { Run(); }) {}

// Joins the thread so that it never outlives the queue it reads; after an earlier Finish there is
// nothing left to join.
WriteBehind::~WriteBehind() { (void)Finish(); }

void WriteBehind::Write(Extracted file, GBytes* bytes) {
  const std::size_t size = g_bytes_get_size(bytes);
  std::unique_lock guard(lock_);
  // One file larger than the limit still goes, alone.
  const auto room = [&] { return queued_bytes_ == 0 || queued_bytes_ + size <= queue_limit_; };
  // With an 8 MiB limit and 7 MiB queued, a 2 MiB member waits for the writer to drain, and
  // room_wanted_ wakes the writer even below its batch size.
  if (!room()) {
    room_wanted_ = true;
    changed_.notify_all();
    changed_.wait(guard, room);
    room_wanted_ = false;
  }
  // The queue holds its own reference to the bytes, which Run releases once they are written.
  queue_.push_back({std::move(file), g_bytes_ref(bytes)});
  queued_bytes_ += size;
  // The writer is woken for a batch, not for every small file.
  if (queued_bytes_ >= kWakeBatch) changed_.notify_all();
}

CabinetResult WriteBehind::Finish() {
  {
    std::lock_guard guard(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  // Joining after closing_ is set lets the writer drain everything already queued before failure_
  // is read.
  if (writer_.joinable()) writer_.join();
  return failure_;
}

void WriteBehind::Run() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return closing_ || room_wanted_ || queued_bytes_ >= kWakeBatch; });
    while (!queue_.empty()) {
      const Pending file = queue_.front();
      // The lock is released during file I/O so Write can keep queuing, and the entry is popped
      // only afterwards, so its bytes count against the limit while they are written.
      guard.unlock();
      WriteOne(file);
      guard.lock();
      queue_.pop_front();
      queued_bytes_ -= g_bytes_get_size(file.bytes);
      g_bytes_unref(file.bytes);
      changed_.notify_all();  // a Write waiting for room
    }
    // closing_ is checked only once the queue is empty, so everything queued before Finish is
    // still processed.
    if (closing_) return;
  }
}

void WriteBehind::WriteOne(const Pending& pending) {
  if (failure_.code != 0) return;  // after a failure the rest is only dropped
  const Extracted& file = pending.file;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(pending.bytes, &size));
  int error = 0;
  // The 0666 mode is further reduced by the process umask.
  const int fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
  } else {
    if (!WriteAll(fd, data, size)) error = errno;
    // A close error is reported only when there was no earlier error.
    if (close(fd) != 0 && error == 0) error = errno;
  }
  if (error != 0) failure_ = {CodeOf(error), "Cannot write '" + file.path + "': " + std::strerror(error)};
  else if (take_) failure_ = Take(file);
  // failed_ lets the extraction thread see the failure without taking the lock.
  if (failure_.code != 0) failed_.store(true);
}

// Nothing may leave the writer thread as an exception: it would end the
// process rather than the extraction.
CabinetResult WriteBehind::Take(const Extracted& file) const {
  try {
    return take_(file);
  } catch (const std::exception& failure) {
    return {win::ERROR_WRITE_FAULT, "Cannot take '" + file.path + "': " + failure.what()};
  }
}

}  // namespace winhost::cabinet
