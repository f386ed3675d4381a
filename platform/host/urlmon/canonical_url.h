// The canonical form of a URL (InternetCanonicalizeUrlW with flags 0).
#pragma once

#include <string>

namespace winhost {

/// Surrounding blanks and control characters removed; scheme and host in
/// lower case; in network URLs '\' becomes '/', dot segments of the path are
/// resolved, an empty path becomes "/", and unsafe characters (blanks,
/// controls, "<>\"{}|^`", non-ASCII as UTF-8) are %-escaped while '%' itself
/// is kept.  A plain path becomes a file: URL ("C:\a" -> "file://C:\a",
/// "/tmp/a" -> "file:///tmp/a"); file: URLs are otherwise kept as given.
/// Empty for an empty text.
std::u16string CanonicalUrl(std::u16string_view url);

}  // namespace winhost
