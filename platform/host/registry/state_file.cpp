// Reading and atomically replacing the machine's state files under a lock.
#include "registry/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "kernel/path_text.h"
#include "win/errors.h"

namespace winhost::registry {
namespace {

// Holds a flock on "<path>.lock" for its lifetime.
class FileLock {
 public:
  // The lock sits on a separate file because Store replaces the data file by rename. A lock on the
  // data file would stay on the old file while later openers get the new one.
  FileLock(const std::string& path, int operation) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // A wait broken by a signal is retried. Any other failure closes the descriptor, so Held() is
    // false and callers return ERROR_ACCESS_DENIED.
    while (flock(fd_, operation) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool ReadWhole(const std::string& path, std::string* text, int* error) {
  text->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // errno is kept so Load can tell a missing file (ENOENT) from other open failures.
  if (fd < 0) {
    *error = errno;
    return false;
  }
  char chunk[16384];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text->append(chunk, static_cast<std::size_t>(got));
  *error = got < 0 ? errno : 0;
  close(fd);
  // Success only when read reached end of file. After a read error the partial text is reported as
  // a failure.
  return got == 0;
}

bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as failure, so the loop cannot spin forever.
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void SetAside(const std::string& path) {
  // The suffix is the current time in seconds since the epoch.
  const std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  if (rename(path.c_str(), aside.c_str()) == 0)
    std::fprintf(stderr, "winhost: %s does not read as a state file; it was set aside as %s\n", path.c_str(),
                 aside.c_str());
  else
    std::fprintf(stderr, "winhost: %s does not read as a state file and could not be set aside\n", path.c_str());
}

}  // namespace

StateFile::StateFile(std::string path) : path_(std::move(path)) {
  std::error_code ignored;
  // Errors are ignored here; a missing folder surfaces later when the files are opened.
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
}

win::UINT StateFile::Load(std::vector<Section>* sections) const {
  std::string text;
  int error = 0;
  if (!ReadWhole(path_, &text, &error)) {
    sections->clear();
    // A missing file reads as empty and counts as success.
    return error == ENOENT ? win::ERROR_SUCCESS : Win32FromErrno(error);
  }
  if (Parse(text, sections)) return win::ERROR_SUCCESS;
  SetAside(path_);
  sections->clear();
  return win::ERROR_BAD_CONFIGURATION;
}

win::UINT StateFile::Store(const std::vector<Section>& sections) const {
  static std::atomic<unsigned> counter{0};
  // The process id plus a counter keeps staging names apart for concurrent writers, and O_EXCL
  // refuses to reuse a name that already exists.
  const std::string staged = path_ + ".new-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Win32FromErrno(errno);
  // fsync before the rename makes sure the renamed file already holds its data.
  const bool written = WriteWhole(fd, Serialize(sections)) && fsync(fd) == 0;
  // errno is saved before close can change it.
  const int write_error = errno;
  close(fd);
  // On failure the staged file is removed and the old file is left untouched. An error of 0 is
  // reported as EIO.
  if (!written || rename(staged.c_str(), path_.c_str()) != 0) {
    const int error = written ? errno : write_error;
    unlink(staged.c_str());
    return Win32FromErrno(error ? error : EIO);
  }
  // Flushing the folder makes the rename itself durable; a failure here is not reported.
  const int folder = open(std::filesystem::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return win::ERROR_SUCCESS;
}

win::UINT StateFile::Read(std::vector<Section>* sections) const {
  // Setting a corrupt file aside changes the folder: that needs the
  // exclusive lock, so a reader takes it too (reads are short).
  FileLock lock(path_, LOCK_EX);
  if (!lock.Held()) return win::ERROR_ACCESS_DENIED;
  return Load(sections);
}

win::UINT StateFile::Update(const std::function<win::UINT(std::vector<Section>&)>& change) const {
  FileLock lock(path_, LOCK_EX);
  if (!lock.Held()) return win::ERROR_ACCESS_DENIED;
  std::vector<Section> sections;
  const win::UINT loaded = Load(&sections);
  // Load has already set a corrupt file aside, so `change` starts from no sections and Store
  // writes a fresh file.
  if (loaded != win::ERROR_SUCCESS && loaded != win::ERROR_BAD_CONFIGURATION) return loaded;
  if (const win::UINT changed = change(sections); changed != win::ERROR_SUCCESS) return changed;
  // The lock is held through load, change and store, and is released when `lock` goes out of
  // scope.
  return Store(sections);
}

}  // namespace winhost::registry
