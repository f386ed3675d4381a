// The per-user, per-machine folder for shared kernel state.
#include "atoms/station.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "machine/profile.h"

namespace winhost {
namespace {

bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat info{};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

std::string RootKey(const std::string& root) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : root) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string StationFolder() {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  const std::string base = !runtime.empty() && access(runtime.c_str(), W_OK) == 0
                               ? runtime + "/winhost"
                               : "/tmp/winhost-" + std::to_string(getuid());
  const std::string station = base + "/station-" + RootKey(MachineRoot());
  if (!MakePrivateFolder(base) || !MakePrivateFolder(station)) return {};
  return station;
}

}  // namespace winhost
