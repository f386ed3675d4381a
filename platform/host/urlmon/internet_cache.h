// The internet cache of the substitute machine: one folder per URL in the
// shell's internet cache folder, holding the last complete download of it.
#pragma once

#include <string>

namespace winhost {

/// The shell's CSIDL_INTERNET_CACHE folder (created); should the shell not
/// know it, WINHOST_ROOT/drive_c/users/<user>/AppData/Local/INetCache.
std::string InternetCacheFolder();

/// Where the cache keeps `url` (its canonical form): <cache>/<hash>/<name>,
/// the name being the URL's last path component, unescaped ("index" when
/// it has none).  Not created here.
std::string CacheEntryPath(std::u16string_view url);

/// True when a complete copy of `url` is in the cache.
bool IsCached(std::u16string_view url);

}  // namespace winhost
