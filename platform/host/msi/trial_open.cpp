// Remembering trial verdicts per file state, and asking the helper when a
// state is new.
#include "msi/trial_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <map>
#include <mutex>
#include <utility>

#include "msi/trial_process.h"

namespace winhost::msi {
namespace {

constexpr std::size_t kRememberedVerdicts = 4096;
constexpr int kAttempts = 3;
// File times come from a clock that may lag the real one by a tick, so a
// file changed within this long could be changed again without a visible
// change of its times.  Such a file is known by its content as well.
constexpr std::int64_t kSettledNs = 100'000'000;

struct VerdictKey {
  FileIdentity identity;
  std::optional<std::uint64_t> content;  ///< hash of the bytes, for a file changed just now
  bool edit = false;
  auto operator<=>(const VerdictKey&) const = default;
};

struct Verdicts {
  std::mutex lock;
  std::map<VerdictKey, bool> known;
};

Verdicts& TheVerdicts() {
  static auto* verdicts = new Verdicts;  // outlives static destructors
  return *verdicts;
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

std::optional<bool> Recall(const VerdictKey& key) {
  Verdicts& verdicts = TheVerdicts();
  std::lock_guard guard(verdicts.lock);
  const auto known = verdicts.known.find(key);
  if (known == verdicts.known.end()) return std::nullopt;
  return known->second;
}

void Remember(VerdictKey key, bool survived) {
  Verdicts& verdicts = TheVerdicts();
  std::lock_guard guard(verdicts.lock);
  if (verdicts.known.size() >= kRememberedVerdicts) verdicts.known.clear();
  verdicts.known[key] = survived;
  // What survives being edited also survives being read.
  if (survived && key.edit) {
    key.edit = false;
    verdicts.known[key] = true;
  }
}

bool Settled(const FileIdentity& identity, std::int64_t now_ns) {
  const std::int64_t settled_before = now_ns - kSettledNs;
  return identity.changed_ns < settled_before && identity.modified_ns < settled_before;
}

// FNV-1a over 64-bit words (and the tail bytes): only files changed just
// now are hashed, and those are the small ones that tests and tools write.
bool ContentHash(const std::string& path, std::uint64_t* hash) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint64_t value = 1469598103934665603ull, size = 0;
  unsigned char chunk[65536];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    ssize_t i = 0;
    for (; i + 8 <= got; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, chunk + i, 8);
      value = (value ^ word) * 1099511628211ull;
    }
    for (; i < got; ++i) value = (value ^ chunk[i]) * 1099511628211ull;
    size += static_cast<std::uint64_t>(got);
  }
  close(fd);
  *hash = value ^ size;
  return got == 0;
}

// The key of the file's verdict as it is now; false when it cannot be read.
bool KeyOf(const std::string& path, bool edit, VerdictKey* key) {
  const auto identity = IdentityOf(path);
  if (!identity) return false;
  key->identity = *identity;
  key->edit = edit;
  key->content.reset();
  if (Settled(*identity, NowNs())) return true;
  std::uint64_t hash = 0;
  if (!ContentHash(path, &hash)) return false;
  key->content = hash;
  return true;
}

// Whether the file is still in the state `key` was taken of.
bool Unchanged(const std::string& path, const VerdictKey& key) {
  if (IdentityOf(path) != key.identity) return false;
  std::uint64_t hash = 0;
  return !key.content || (ContentHash(path, &hash) && hash == *key.content);
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& host_path) {
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified_ns = Nanoseconds(info.st_mtim);
  identity.changed_ns = Nanoseconds(info.st_ctim);
  return identity;
}

bool IsSettled(const FileIdentity& identity) { return Settled(identity, NowNs()); }

bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode, FileIdentity* tried) {
  const bool edit = mode != OpenMode::ReadOnly;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    VerdictKey key;
    if (!KeyOf(host_path, edit, &key)) return false;
    if (tried) *tried = key.identity;
    if (const auto known = Recall(key)) return *known;
    const bool survived = RunTrialProcess(host_path, edit);
    // A file that changed while it was tried has no verdict: try again.
    if (!Unchanged(host_path, key)) continue;
    Remember(key, survived);
    return survived;
  }
  return false;
}

}  // namespace winhost::msi
