// The per-user, per-machine folder for the atom table: a subfolder of the
// user's private kernel-object folder, one per machine root.
#include "atoms/station.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "kernel/object_folder.h"
#include "machine/profile.h"

namespace winhost {
namespace {

std::string RootKey(const std::string& root) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : root) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string StationFolder() {
  const std::string atoms = UserObjectFolder("atoms");
  if (atoms.empty()) return {};
  // The parent is private to the user, so nobody else can have made this.
  const std::string station = atoms + "/station-" + RootKey(MachineRoot());
  if (mkdir(station.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return station;
}

}  // namespace winhost
