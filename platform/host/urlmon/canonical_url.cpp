// URL canonicalisation: what the download service and its callers use as the
// one spelling of a location.
#include "urlmon/canonical_url.h"

#include <vector>

#include "common/text.h"
#include "urlmon/location.h"
#include "win/errors.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

// Any code unit up to and including the space counts, so tabs, line breaks and NUL are all
// trimmed.
bool IsTrimmed(char16_t c) { return c <= u' '; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUnsafe(char16_t c) {
  // DEL and everything above ASCII are unsafe; '%' is not in the list, so escapes that are already
  // present pass through unchanged.
  return c <= u' ' || c >= 0x7F || std::u16string_view(u"<>\"{}|^`").find(c) != std::u16string_view::npos;
}

std::u16string Escaped(std::u16string_view text) {
  // Upper-case hex digits, which LowerHost leaves as they are.
  static const char16_t* digits = u"0123456789ABCDEF";
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsUnsafe(text[i])) {
      out += text[i];
      continue;
    }
    // One code point (a surrogate pair travels together) as UTF-8 bytes.
    const std::size_t units = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
    for (const unsigned char byte : common::ToUtf8(text.substr(i, units))) {
      out += u'%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
    // Skips the second unit of a pair; the loop's ++i supplies the remaining step.
    i += units - 1;
  }
  return out;
}

/// ASCII letters in lower case, except the hex digits of %-escapes, which
/// stay as escaping wrote them (so a canonical URL canonicalises to itself).
std::u16string LowerHost(std::u16string host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    // Steps over the two hex digits, so "%4A" keeps its upper-case A while "EXAMPLE" becomes
    // "example".
    if (host[i] == u'%' && i + 2 < host.size()) i += 2;
    else if (host[i] >= u'A' && host[i] <= u'Z') host[i] = static_cast<char16_t>(host[i] + 32);
  }
  return host;
}

/// "/a/./b/../c" -> "/a/c"; never climbs above the root.
std::u16string WithoutDotSegments(std::u16string_view path) {
  std::vector<std::u16string_view> kept;
  // Starting at 1 skips the leading '/'. NetworkUrl passes either "/" or a path cut at the
  // authority's end, which begins with '/'.
  std::size_t start = 1;  // path starts with '/'
  bool ends_with_folder = false;
  // Using <= lets a trailing '/' produce an empty last segment, so "/a/" keeps "a" and "" and is
  // rebuilt as "/a/".
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(u'/', start), path.size());
    const std::u16string_view segment = path.substr(start, end - start);
    // A path ending in "." or ".." names a folder: "/a/b/.." keeps only "a" and gives "/a/".
    ends_with_folder = segment == u"." || segment == u"..";
    if (segment == u"..") {
      // ".." at the root is dropped, so "/../x" gives "/x".
      if (!kept.empty()) kept.pop_back();
    } else if (segment != u".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::u16string out;
  for (const auto& segment : kept) out += u"/" + std::u16string(segment);
  // An empty result, as from "/..", becomes "/".
  if (ends_with_folder || out.empty()) out += u"/";
  return out;
}

std::u16string NetworkUrl(std::u16string_view url, std::size_t scheme_length) {
  std::u16string text(url);
  std::u16string out = common::ToLower(text.substr(0, scheme_length)) + u":";
  std::u16string rest = text.substr(scheme_length + 1);
  const std::size_t tail_start = std::min(rest.find_first_of(u"?#"), rest.size());
  // Backslashes turn into slashes only before the query or fragment.
  for (std::size_t i = 0; i < tail_start; ++i)
    if (rest[i] == u'\\') rest[i] = u'/';
  std::size_t at = 0;
  while (at < 2 && at < rest.size() && rest[at] == u'/') ++at;
  out += u"//";
  const std::size_t authority_end = std::min(rest.find_first_of(u"/?#", at), rest.size());
  std::u16string authority = rest.substr(at, authority_end - at);
  // The last '@' divides the user part from the host. The user part is escaped but keeps its case.
  const std::size_t user_end = authority.rfind(u'@');
  const std::size_t host_start = user_end == std::u16string::npos ? 0 : user_end + 1;
  out += Escaped(authority.substr(0, host_start)) + LowerHost(Escaped(authority.substr(host_start)));
  const std::size_t query = std::min(rest.find_first_of(u"?#", authority_end), rest.size());
  std::u16string path = rest.substr(authority_end, query - authority_end);
  // Dot segments are resolved before escaping, so a literal "%2E" is never taken for ".".
  out += Escaped(WithoutDotSegments(path.empty() ? u"/" : path));
  // The query and fragment are escaped but otherwise kept, with their case and backslashes.
  out += Escaped(std::u16string_view(rest).substr(query));
  return out;
}

}  // namespace

std::u16string CanonicalUrl(std::u16string_view url) {
  url = Trim(url);
  if (url.empty()) return {};
  const std::size_t scheme_length = SchemeLength(url);
  if (scheme_length == 0) return u"file://" + std::u16string(url);
  const std::u16string scheme = common::ToLower(url.substr(0, scheme_length));
  // For file: URLs only the scheme is lowered; the rest is kept byte for byte.
  if (scheme == u"file") return scheme + std::u16string(url.substr(scheme_length));
  const std::u16string_view after = url.substr(scheme_length + 1);
  // Text that does not begin with two characters, the first a slash or backslash, is only escaped:
  // "MAILTO:a b" gives "mailto:a%20b".
  if (after.size() < 2 || (after[0] != u'/' && after[0] != u'\\')) return scheme + u":" + Escaped(after);
  return NetworkUrl(url, scheme_length);
}

}  // namespace winhost

namespace win {

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* length, DWORD flags) {
  if (!url || !buffer || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string canonical;
  try {
    canonical = winhost::CanonicalUrl(common::View(url));
  } catch (...) {
    // Any throw, not only a failed allocation, is reported as ERROR_NOT_ENOUGH_MEMORY. The flags
    // argument is not used.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (canonical.size() + 1 > *length) {
    // Too long for the caller: say how much is needed and leave an empty
    // text rather than whatever the buffer held.
    if (*length > 0) buffer[0] = 0;
    *length = static_cast<DWORD>(canonical.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  common::CopyTo(buffer, *length, canonical);
  *length = static_cast<DWORD>(canonical.size());
  return TRUE;
}

}  // namespace win
