// The installer's own execution mutex: one installation at a time on the
// machine (WINHOST_ROOT), across processes and within one.
#pragma once

#include <memory>

namespace winhost::engine {

class ExecutionLock {
 public:
  /// Takes the lock without waiting; nullptr when another installation
  /// holds it.
  static std::unique_ptr<ExecutionLock> TryAcquire();
  ~ExecutionLock();
  ExecutionLock(const ExecutionLock&) = delete;
  ExecutionLock& operator=(const ExecutionLock&) = delete;

 private:
  explicit ExecutionLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace winhost::engine
