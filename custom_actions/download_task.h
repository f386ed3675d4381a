// CDownloadTask: one transfer of a location to a local file.  Holds no OS
// code.
#pragma once

#include <string>
#include <string_view>

#include "win/urlmon.h"

namespace custom_actions {

class CDownloadTask {
 public:
  /// Characters of `Path`, terminator included.
  static constexpr std::size_t kPathSize = win::MAX_PATH;

  /// `Url` becomes the canonical form of `location` (empty when the
  /// location has none or its canonical form does not fit 2,083 characters).
  explicit CDownloadTask(std::u16string_view location);
  virtual ~CDownloadTask() = default;

  /// The location in canonical URL form.
  std::u16string Url;
  /// The local file; empty means the download service picks a cache file.
  std::u16string Path;

  /// Fetches `Url` to `Path` (or into the cache, naming the cache file in
  /// `Path`); a file: URL always goes to a file of its own.  The service's
  /// result, E_FAIL when an exception interrupted it.
  win::HRESULT Transfer(win::IBindStatusCallback* callback);

  /// When `Path` is empty: the temporary folder plus the file name that
  /// `Url` ends in, unescaped.  True when it filled `Path`.
  bool MakeTempTarget();

  /// True when the internet cache holds a copy of `Url`.
  bool IsCached() const;
};

}  // namespace custom_actions
