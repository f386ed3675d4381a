// Cache entries are named by a hash of the canonical URL, so every spelling
// of one location meets the same entry, and by the URL's own file name, so
// the cached file keeps a name a person recognises.
#include "urlmon/internet_cache.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "urlmon/canonical_url.h"
#include "win/errors.h"
#include "win/shell.h"

namespace winhost {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

std::string KeyOf(const std::string& url) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : url) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// The last path component, %-escapes decoded, made safe as one file name.
std::string NameOf(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t slash = path.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name;
  for (std::size_t i = 0; i < last.size(); ++i) {
    char c = last[i];
    if (c == '%' && i + 2 < last.size() && HexValue(last[i + 1]) >= 0 && HexValue(last[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(last[i + 1]) * 16 + HexValue(last[i + 2]));
      i += 2;
    }
    name += (c == '/' || c == '\\' || c == 0 || c == ':') ? '_' : c;
  }
  if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
  return name.empty() || name == "." || name == ".." ? "index" : name;
}

}  // namespace

std::string InternetCacheFolder() {
  // The machine's one internet cache, wherever the shell says it is.
  char16_t folder[win::MAX_PATH] = {};
  if (win::SUCCEEDED(win::SHGetFolderPathW(nullptr, win::CSIDL_INTERNET_CACHE | win::CSIDL_FLAG_CREATE, nullptr,
                                           win::SHGFP_TYPE_CURRENT, folder)) &&
      folder[0] != 0)
    return HostPath(folder);
  return MachineFolder("drive_c/users/" + UserName() + "/AppData/Local/INetCache");
}

std::string CacheEntryPath(std::u16string_view url) {
  const std::string canonical = common::ToUtf8(CanonicalUrl(url));
  return InternetCacheFolder() + "/" + KeyOf(canonical) + "/" + NameOf(canonical);
}

bool IsCached(std::u16string_view url) {
  struct stat info{};
  return !url.empty() && stat(CacheEntryPath(url).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace winhost
