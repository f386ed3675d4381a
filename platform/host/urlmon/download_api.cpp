// The download calls: pick the fetcher for the location, run it into a
// partial file beside the target, and put the file in place only when it is
// complete.  The caller's callback hears everything on this thread.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "common/text.h"
#include "kernel/path_text.h"
#include "urlmon/bind_session.h"
#include "urlmon/canonical_url.h"
#include "urlmon/file_transfer.h"
#include "urlmon/internet_cache.h"
#include "urlmon/network_transfer.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

/// The location to fetch: network URLs in their canonical (escaped) form.
Location LocationToFetch(std::u16string_view url) {
  // The first parse only classifies. Only network locations are parsed again from the canonical
  // text, so file paths keep their exact spelling, including '%' and spaces.
  Location location = ParseLocation(url);
  if (location.kind == LocationKind::kNetwork) location = ParseLocation(CanonicalUrl(url));
  return location;
}

win::HRESULT Fetch(const Location& location, const std::string& target, BindSession& session) {
  switch (location.kind) {
    case LocationKind::kInvalid: return win::INET_E_DOWNLOAD_FAILURE;
    case LocationKind::kUnknownScheme: return win::INET_E_UNKNOWN_PROTOCOL;
    case LocationKind::kNetwork:
    case LocationKind::kLocalFile: break;
  }
  // The partial file is opened only for kinds that can be fetched, so invalid or unknown locations
  // never touch the target.
  PartialFile file(target);
  if (file.open_result() != 0) return file.open_result();
  const TransferOutcome outcome = location.kind == LocationKind::kNetwork ? FetchFromNetwork(location, file, session)
                                                                          : FetchFromFile(location, file, session);
  // A failed or cancelled fetch returns here, before End and Commit, so the target is never
  // committed.
  if (outcome.result != 0) return outcome.result;
  // End fails only when the caller stops or its callback throws, and both mean E_ABORT.
  if (!session.End(outcome.total)) return win::E_ABORT;
  return file.Commit();
}

win::HRESULT Download(win::LPCWSTR url, const std::string& target, win::IBindStatusCallback* callback) {
  // The session reports the URL as the caller wrote it, not its canonical form.
  BindSession session(callback, std::u16string(common::View(url)));
  // If the callback threw or stopped during the constructor's calls, nothing is fetched.
  const win::HRESULT result = session.stopped() ? win::E_ABORT : Fetch(LocationToFetch(common::View(url)), target, session);
  // Must run before the session's destructor, which sends this result in OnStopBinding.
  session.Finish(result);
  return result;
}

}  // namespace
}  // namespace winhost

namespace win {

HRESULT URLDownloadToFileW(IUnknown*, LPCWSTR url, LPCWSTR path, DWORD, IBindStatusCallback* callback) {
  // An empty target path is rejected along with null pointers.
  if (!url || !path || !*path) return E_INVALIDARG;
  try {
    return winhost::Download(url, winhost::HostPath(path), callback);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT URLDownloadToCacheFileW(IUnknown*, LPCWSTR url, LPWSTR file_name, DWORD size, DWORD,
                                IBindStatusCallback* callback) {
  if (!url || !file_name || size == 0) return E_INVALIDARG;
  try {
    const std::string entry = winhost::CacheEntryPath(common::View(url));
    const std::u16string wide_entry = winhost::WidePath(entry);
    // A buffer too small for the entry path plus its terminator fails before any download, with
    // E_OUTOFMEMORY.
    if (wide_entry.size() + 1 > size) return E_OUTOFMEMORY;
    const std::string folder = entry.substr(0, entry.rfind('/'));
    // A failing mkdir, for example because the folder already exists, is ignored; if the folder
    // truly cannot be made, the download fails instead.
    mkdir(folder.c_str(), 0755);
    const HRESULT result = winhost::Download(url, entry, callback);
    if (FAILED(result)) {
      rmdir(folder.c_str());  // only when empty: an older complete copy stays
      return result;
    }
    // The caller's buffer is written only on success.
    common::CopyTo(file_name, size, wide_entry);
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CoInternetQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD, void* buffer, DWORD size, DWORD* size_out,
                            DWORD) {
  // QUERY_IS_CACHED is the only option answered.
  if (option != QUERY_IS_CACHED) return INET_E_QUERYOPTION_UNKNOWN;
  // The buffer needs room for one DWORD.
  if (!url || !buffer || size < sizeof(DWORD)) return E_FAIL;
  try {
    const DWORD cached = winhost::IsCached(common::View(url)) ? TRUE : FALSE;
    // memcpy, because the caller's buffer may not be aligned for a DWORD.
    std::memcpy(buffer, &cached, sizeof cached);
    if (size_out) *size_out = sizeof cached;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace win
