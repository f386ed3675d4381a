// The execution mutex as a lock on a file of the machine's state folder.
// flock locks belong to the open file, so a second installation in the same
// process is refused as well as one in another process, and the lock goes
// with the process if it dies.
#include "engine/execution_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "machine/profile.h"

namespace winhost::engine {

std::unique_ptr<ExecutionLock> ExecutionLock::TryAcquire() {
  const std::string path = MachineFolder("installer") + "/execute.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ExecutionLock>(new ExecutionLock(fd));
}

ExecutionLock::~ExecutionLock() {
  flock(fd_, LOCK_UN);
  ::close(fd_);
}

}  // namespace winhost::engine
