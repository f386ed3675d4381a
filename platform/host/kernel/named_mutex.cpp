// Mutexes.  A named mutex is a file in the user's object folder, so that every
// process of the user sees the same one:
//   byte 0  each open handle holds a shared lock on it: "someone has it open";
//   byte 1  the owner holds an exclusive lock on it; the file's byte 1 is 1
//           while owned, so a new owner can tell that the last one died;
//   byte 2  a short exclusive lock that makes "look, then open" atomic.
// The locks are open-file-description locks: the kernel drops them when the
// holder's descriptor goes away, so a holder that dies leaves nothing held.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/text.h"
#include "kernel/kernel_object.h"
#include "kernel/object_folder.h"
#include "kernel/path_text.h"
#include "win/kernel.h"

namespace winhost {
namespace {

constexpr off_t kOpenByte = 0;
constexpr off_t kOwnerByte = 1;
constexpr off_t kGuardByte = 2;
constexpr win::DWORD kErrorNotOwner = 288;

bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool SomeoneHoldsByte(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The ownership of one mutex within this process: the owning thread and its
// recursion count, plus (for a named mutex) the descriptor that holds the
// cross-process owner lock.
class MutexState {
 public:
  explicit MutexState(int owner_fd) : owner_fd_(owner_fd) {}
  ~MutexState() {
    if (owner_fd_ >= 0) close(owner_fd_);  // an owner that never released abandons it
  }

  win::DWORD Acquire(win::DWORD milliseconds);
  bool TryAcquireAtOnce();
  bool Release();

 private:
  bool LockAcrossProcesses(std::chrono::steady_clock::time_point deadline, bool forever, bool* abandoned);

  std::mutex lock_;
  std::condition_variable freed_;
  std::thread::id owner_;
  unsigned count_ = 0;
  int owner_fd_;
};

bool MutexState::LockAcrossProcesses(std::chrono::steady_clock::time_point deadline, bool forever,
                                     bool* abandoned) {
  *abandoned = false;
  if (owner_fd_ < 0) return true;
  // Timed waits poll: the kernel offers no lock wait with a timeout.
  while (!LockByte(owner_fd_, kOwnerByte, F_WRLCK, forever)) {
    const auto now = std::chrono::steady_clock::now();
    if (forever || now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
  char mark = 0;
  *abandoned = pread(owner_fd_, &mark, 1, kOwnerByte) == 1 && mark == 1;
  mark = 1;
  if (pwrite(owner_fd_, &mark, 1, kOwnerByte) != 1) {
    // Without the mark a later owner cannot see an abandonment; still owned.
  }
  return true;
}

win::DWORD MutexState::Acquire(win::DWORD milliseconds) {
  const bool forever = milliseconds == win::INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  std::unique_lock guard(lock_);
  const auto self = std::this_thread::get_id();
  if (count_ > 0 && owner_ == self) {
    ++count_;
    return win::WAIT_OBJECT_0;
  }
  const auto is_free = [&] { return owner_ == std::thread::id(); };
  if (forever) {
    freed_.wait(guard, is_free);
  } else if (!freed_.wait_until(guard, deadline, is_free)) {
    return win::WAIT_TIMEOUT;
  }
  owner_ = self;  // claims the process's turn while the other processes are asked
  guard.unlock();
  bool abandoned = false;
  const bool locked = LockAcrossProcesses(deadline, forever, &abandoned);
  guard.lock();
  if (!locked) {
    owner_ = std::thread::id();
    freed_.notify_one();
    return win::WAIT_TIMEOUT;
  }
  count_ = 1;
  return abandoned ? win::WAIT_ABANDONED : win::WAIT_OBJECT_0;
}

bool MutexState::TryAcquireAtOnce() { return Acquire(0) != win::WAIT_TIMEOUT; }

bool MutexState::Release() {
  std::lock_guard guard(lock_);
  if (count_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--count_ > 0) return true;
  if (owner_fd_ >= 0) {
    const char mark = 0;
    if (pwrite(owner_fd_, &mark, 1, kOwnerByte) != 1) {
      // The lock below is what counts; the mark only tells abandonment apart.
    }
    LockByte(owner_fd_, kOwnerByte, F_UNLCK, false);
  }
  owner_ = std::thread::id();
  freed_.notify_one();
  return true;
}

class MutexObject : public KernelObject {
 public:
  MutexObject(std::shared_ptr<MutexState> state, int open_fd) : state_(std::move(state)), open_fd_(open_fd) {}
  ~MutexObject() override {
    if (open_fd_ >= 0) close(open_fd_);
  }
  win::DWORD Wait(win::DWORD milliseconds) override { return state_->Acquire(milliseconds); }
  bool Release() { return state_->Release(); }

 private:
  std::shared_ptr<MutexState> state_;
  int open_fd_;
};

// One state per named mutex in this process, shared by all its handles.
std::shared_ptr<MutexState> StateOfFile(const std::string& path, int* error) {
  static std::mutex lock;
  static auto* states = new std::map<std::string, std::weak_ptr<MutexState>>;
  std::lock_guard guard(lock);
  if (auto existing = (*states)[path].lock()) return existing;
  const int owner_fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (owner_fd < 0) {
    *error = errno;
    return nullptr;
  }
  auto state = std::make_shared<MutexState>(owner_fd);
  (*states)[path] = state;
  return state;
}

std::u16string_view WithoutNamespace(std::u16string_view name) {
  // Kernel object namespaces: the host has one session, so both are the same.
  for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")})
    if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
  return name;
}

win::HANDLE Fail(win::DWORD code, int fd = -1) {
  if (fd >= 0) close(fd);
  win::SetLastError(code);
  return nullptr;
}

win::HANDLE CreateNamedMutex(std::u16string_view name, bool initially_owned) {
  if (name.size() > win::MAX_PATH) return Fail(win::ERROR_FILENAME_EXCED_RANGE);
  const std::string folder = UserObjectFolder("mutex");
  if (folder.empty()) return nullptr;
  const std::string path = folder + "/" + ObjectFileName(WithoutNamespace(name));
  const int open_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (open_fd < 0) return Fail(Win32FromErrno(errno));
  if (!LockByte(open_fd, kGuardByte, F_WRLCK, true)) return Fail(Win32FromErrno(errno), open_fd);
  const bool existed = SomeoneHoldsByte(open_fd, kOpenByte);
  const bool opened = LockByte(open_fd, kOpenByte, F_RDLCK, false);
  int error = 0;
  auto state = opened ? StateOfFile(path, &error) : nullptr;
  // Only the creator of a new mutex takes the initial ownership.
  if (state && initially_owned && !existed) state->TryAcquireAtOnce();
  LockByte(open_fd, kGuardByte, F_UNLCK, false);
  if (!opened) return Fail(win::ERROR_ACCESS_DENIED, open_fd);
  if (!state) return Fail(Win32FromErrno(error), open_fd);
  const win::HANDLE handle = AddKernelObject(std::make_shared<MutexObject>(std::move(state), open_fd));
  win::SetLastError(existed ? win::ERROR_ALREADY_EXISTS : win::ERROR_SUCCESS);
  return handle;
}

}  // namespace
}  // namespace winhost

namespace win {

HANDLE CreateMutexW(const void*, BOOL initially_owned, LPCWSTR name) {
  using namespace winhost;
  if (name && *name) return CreateNamedMutex(common::View(name), initially_owned != FALSE);
  auto state = std::make_shared<MutexState>(-1);
  if (initially_owned) state->TryAcquireAtOnce();
  const HANDLE handle = AddKernelObject(std::make_shared<MutexObject>(std::move(state), -1));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  const auto object = winhost::FindKernelObjectOf<winhost::MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->Release()) {
    SetLastError(winhost::kErrorNotOwner);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
