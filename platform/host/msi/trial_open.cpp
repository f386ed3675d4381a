// Running the trial open in the helper process, and remembering verdicts.
#include "msi/trial_open.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

extern char** environ;

namespace winhost::msi {
namespace {

constexpr auto kTrialLimit = std::chrono::seconds(60);
constexpr std::size_t kRememberedVerdicts = 4096;

// Size and FNV-1a hash of the content, and whether it is to be edited.
using Content = std::tuple<std::uint64_t, std::uint64_t, bool>;

struct Verdicts {
  std::mutex lock;
  std::map<Content, bool> known;
};

Verdicts& TheVerdicts() {
  static auto* verdicts = new Verdicts;  // outlives static destructors
  return *verdicts;
}

bool ContentOf(const std::string& path, bool edit, Content* content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint64_t hash = 1469598103934665603ull, size = 0;
  unsigned char chunk[65536];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < got; ++i) hash = (hash ^ chunk[i]) * 1099511628211ull;
    size += static_cast<std::uint64_t>(got);
  }
  close(fd);
  *content = {size, hash, edit};
  return got == 0;
}

std::string Helper() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SurvivesTrialOpen), &info) || !info.dli_fname) return {};
  const std::string library = info.dli_fname;
  const auto slash = library.rfind('/');
  return (slash == std::string::npos ? std::string(".") : library.substr(0, slash)) + "/winhost-msi-trial";
}

int WaitLimited(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kTrialLimit;
  int status = 0;
  for (auto pause = std::chrono::microseconds(100);; pause = std::min(pause * 2, std::chrono::microseconds(20000))) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(pause);
  }
}

bool RunTrial(const std::string& path, bool edit) {
  const std::string helper = Helper();
  if (access(helper.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "winhost: %s is missing; databases are not opened without it\n", helper.c_str());
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The edit trial writes beside the file, where the real commit writes too.
  static std::atomic<unsigned> counter{0};
  const std::string scratch = path + ".trial-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const char* mode = edit ? "edit" : "read";
  char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(mode), const_cast<char*>(path.c_str()),
                        edit ? const_cast<char*>(scratch.c_str()) : nullptr, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const int status = WaitLimited(child);
  if (edit) unlink(scratch.c_str());  // whatever the helper left, even after a crash
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode) {
  const bool edit = mode != OpenMode::ReadOnly;
  Content content;
  if (!ContentOf(host_path, edit, &content)) return false;
  Verdicts& verdicts = TheVerdicts();
  {
    std::lock_guard guard(verdicts.lock);
    if (const auto known = verdicts.known.find(content); known != verdicts.known.end()) return known->second;
  }
  const bool survived = RunTrial(host_path, edit);
  std::lock_guard guard(verdicts.lock);
  if (verdicts.known.size() >= kRememberedVerdicts) verdicts.known.clear();
  verdicts.known[content] = survived;
  // What survives being edited also survives being read.
  if (survived && edit) verdicts.known[{std::get<0>(content), std::get<1>(content), false}] = true;
  return survived;
}

}  // namespace winhost::msi
