// What a download location is: a network URL for the transfer library, a
// file: URL or a plain path for a file copy, or nothing usable.
#pragma once

#include <string>

namespace winhost {

enum class LocationKind { kNetwork, kLocalFile, kUnknownScheme, kInvalid };

struct Location {
  LocationKind kind = LocationKind::kInvalid;
  std::string url;        ///< UTF-8, for the transfer library (network)
  std::u16string host;    ///< the server's name (network)
  std::string file_path;  ///< host path of the file (local file)
};

/// Classifies `location` (a URL or a path, as given to the download calls).
Location ParseLocation(std::u16string_view location);

/// Length of the scheme before ':' (letters, digits, '+', '-', '.'; at least
/// two characters, so "C:" is a drive), 0 when there is none.
std::size_t SchemeLength(std::u16string_view text);

}  // namespace winhost
