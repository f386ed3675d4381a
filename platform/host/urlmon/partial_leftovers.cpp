// Sweeping leftovers: a partial file whose lock can be taken belongs to no
// living download.  The lock is held while the name is removed, so a download
// that has just created a file of that name either holds it first (and it is
// kept) or finds it taken and makes another.
#include "urlmon/partial_leftovers.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace winhost {
namespace {

constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomLength = 6;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void RemoveIfLeftover(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened{}, named{};
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
      LockPartialFile(fd) == PartialLock::kTaken &&
      lstat(path.c_str(), &named) == 0 && SameFile(opened, named))
    unlink(path.c_str());
  close(fd);
}

}  // namespace

bool IsPartialFileName(std::string_view name) {
  // '.', at least one character of the target's name, '.', the random part, ".part"
  const std::size_t fixed = 1 + 1 + kRandomLength + kSuffix.size();
  if (name.size() < fixed + 1 || name.front() != '.' || name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const std::size_t random_start = name.size() - kSuffix.size() - kRandomLength;
  if (name[random_start - 1] != '.') return false;
  for (std::size_t i = random_start; i < random_start + kRandomLength; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

PartialLock LockPartialFile(int fd) {
  int result;
  do result = flock(fd, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return PartialLock::kTaken;
  return errno == EWOULDBLOCK ? PartialLock::kHeldByAnother : PartialLock::kUnsupported;
}

void RemoveLeftoverPartialFiles(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (IsPartialFileName(entry->d_name)) RemoveIfLeftover(folder + entry->d_name);
  }
  closedir(dir);
}

}  // namespace winhost
