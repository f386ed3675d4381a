// Where named kernel objects live on the host, and how their names become
// file names.
#include "kernel/object_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/text.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "win/errors.h"

namespace winhost {
namespace {

constexpr std::size_t kLongestFileName = 200;

// A private folder of ours: made 0700 when missing, refused when it is a
// link, not a folder, or owned by another user (another user could otherwise
// see or hold our objects).
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

std::string BaseFolder() {
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime + "/winhost";
  return "/tmp/winhost-" + std::to_string(getuid());
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

}  // namespace

std::string UserObjectFolder(const char* kind) {
  const std::string base = BaseFolder();
  const std::string folder = base + "/" + kind;
  if (!MakePrivateFolder(base) || !MakePrivateFolder(folder)) return {};
  return folder;
}

std::string ObjectFileName(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = common::ToUtf8(name);
  std::string file = "n_";  // never empty, never "." or ".."
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '{' || c == '}';
    if (plain) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 0xF];
    }
  }
  if (file.size() <= kLongestFileName) return file;
  char hash[24];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(utf8)));
  return file.substr(0, kLongestFileName - 17) + hash;
}

}  // namespace winhost
