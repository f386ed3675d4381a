// One transfer through the system's URL download service.
#include "custom_actions/download_task.h"

#include <algorithm>

#include "custom_actions/download_texts.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace custom_actions {
namespace {

constexpr std::size_t kUrlSize = win::INTERNET_MAX_URL_LENGTH;
// Stands in for a name that would leave the temporary folder.
constexpr std::u16string_view kFallbackName = u"download.tmp";

std::u16string Terminated(std::u16string buffer) {
  buffer.resize(std::u16string_view(buffer.c_str()).size());
  return buffer;
}

// The unescaped file name a URL ends in.  Escapes can hide separators
// ("a%2F..%2Fb"): the name is cut to its last component once more after
// decoding, and "." or ".." never name a file.
std::u16string UnescapedFileName(std::u16string_view url) {
  // The name is taken before decoding and again after it. For example, "a%2F..%2Fb" decodes to
  // "a/../b", and the second cut leaves "b".
  std::u16string name(LastComponent(url));
  // UrlUnescapeW decodes in place and the result is never longer than the input, so Terminated
  // below can cut at the new end.
  name.push_back(u'\0');
  win::UrlUnescapeW(name.data(), nullptr, nullptr, win::URL_UNESCAPE_INPLACE);
  name = std::u16string(LastComponent(Terminated(std::move(name))));
  while (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
  // An empty name, "." or ".." would leave Path naming the folder itself or its parent, so
  // kFallbackName takes their place.
  if (name.empty() || name == u"." || name == u"..") return std::u16string(kFallbackName);
  return name;
}

}  // namespace

// An empty location leaves Url empty, and Transfer then returns INET_E_INVALID_URL.
CDownloadTask::CDownloadTask(std::u16string_view location) {
  if (location.empty()) return;
  const std::u16string source(location);
  std::u16string buffer(kUrlSize, u'\0');
  win::DWORD length = kUrlSize;
  // The length is in characters. On failure Url stays empty and is not set to a partial result.
  if (win::InternetCanonicalizeUrlW(source.c_str(), buffer.data(), &length, 0)) Url = Terminated(std::move(buffer));
}

bool CDownloadTask::MakeTempTarget() {
  // Returns false and leaves the target unchanged when a target is already set.
  if (!Path.empty()) return false;
  std::u16string temp(kUrlSize, u'\0');
  win::GetTempPathW(static_cast<win::DWORD>(kUrlSize), temp.data());
  std::u16string long_form(kPathSize, u'\0');
  // If GetLongPathNameW fails, the buffer stays all zeros and Path comes out empty, so the next
  // step falls back to the plain temporary path.
  win::GetLongPathNameW(temp.c_str(), long_form.data(), static_cast<win::DWORD>(kPathSize));
  Path = Terminated(std::move(long_form));
  if (Path.empty()) Path = Terminated(std::move(temp));
  std::u16string folder = Path;
  // Adds two characters of room: one for the backslash that PathAddBackslashW may append, and one
  // for its terminator.
  folder.resize(std::max(kPathSize, Path.size() + 2), u'\0');
  win::PathAddBackslashW(folder.data());
  Path = Terminated(std::move(folder));
  Path += UnescapedFileName(Url);
  return true;
}

win::HRESULT CDownloadTask::Transfer(win::IBindStatusCallback* callback) {
  try {
    if (Url.empty()) return win::INET_E_INVALID_URL;
    // MakeTempTarget fills Path only when it is empty, so a target the caller chose is kept.
    if (win::UrlIsW(Url.c_str(), win::URLIS_FILEURL)) MakeTempTarget();
    if (!Path.empty()) return win::URLDownloadToFileW(nullptr, Url.c_str(), Path.c_str(), 0, callback);
    std::u16string cache_file(kPathSize, u'\0');
    const win::HRESULT result = win::URLDownloadToCacheFileW(nullptr, Url.c_str(), cache_file.data(),
                                                             static_cast<win::DWORD>(kPathSize), 0, callback);
    // Path takes the cache file name that the service wrote back, whatever the result was.
    Path = Terminated(std::move(cache_file));
    return result;
  } catch (...) {
    // An exception thrown while building the strings, such as an allocation failure, is turned
    // into E_FAIL and never reaches the caller.
    return win::E_FAIL;
  }
}

bool CDownloadTask::IsCached() const {
  win::DWORD cached = 0;
  win::DWORD size = sizeof(cached);
  const win::HRESULT result =
      win::CoInternetQueryInfo(Url.c_str(), win::QUERY_IS_CACHED, 0, &cached, sizeof(cached), &size, 0);
  // Counts as cached only when the query itself succeeds and the flag it returns is non-zero.
  return win::SUCCEEDED(result) && cached != 0;
}

}  // namespace custom_actions
