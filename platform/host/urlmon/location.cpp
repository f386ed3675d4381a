// Sorting download locations by how they are fetched.
#include "urlmon/location.h"

#include <unistd.h>

#include "common/text.h"
#include "kernel/path_text.h"

namespace winhost {
namespace {

bool IsSchemeChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
         c == u'.';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only well-formed escapes are decoded: "%zz" and a trailing "%4" stay as written.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// The file a file: URL names.  "file:///tmp/a", "file://localhost/tmp/a",
/// "file://C:\a" and "file:/tmp/a" all work; %-escapes are decoded unless the
/// name exists as written (a file whose name really holds a '%').
std::string FilePathOfUrl(std::u16string_view url) {
  // Called only when the lower-cased scheme is "file", so the first five characters are always the
  // scheme and its ':' (as in "FILE:").
  std::u16string_view rest = url.substr(5);  // after "file:"
  if (rest.size() >= 2 && (rest[0] == u'/' || rest[0] == u'\\') && (rest[1] == u'/' || rest[1] == u'\\')) {
    rest.remove_prefix(2);
    // Removing nine characters keeps the '/', so "localhost/tmp/a" becomes "/tmp/a".
    if (common::EqualsNoCase(rest.substr(0, 10), u"localhost/")) rest.remove_prefix(9);
    // "file:///C:/x" names a drive path; "file:///tmp/x" a host path.
    if (rest.size() >= 3 && rest[0] == u'/' && rest[2] == u':') rest.remove_prefix(1);
  }
  const std::string written = HostPath(rest);
  // Whether the name exists as written decides between the raw and the decoded spelling.
  if (access(written.c_str(), F_OK) == 0) return written;
  return Unescaped(written);
}

/// The host part of "scheme://[user[:password]@]host[:port]/...".
std::u16string HostOf(std::u16string_view url, std::size_t scheme_length) {
  std::u16string_view rest = url.substr(scheme_length + 1);
  // At most two slashes or backslashes are skipped.
  for (int i = 0; i < 2 && !rest.empty() && (rest[0] == u'/' || rest[0] == u'\\'); ++i) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of(u"/\\?#"));
  // The last '@' is used, so a user part that itself holds '@' is still removed.
  const std::size_t at = rest.rfind(u'@');
  if (at != std::u16string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 literal keeps its brackets and drops the port: "[::1]:8080" gives "[::1]".
  // Without a closing ']' the result is empty.
  if (!rest.empty() && rest[0] == u'[') return std::u16string(rest.substr(0, rest.find(u']') + 1));
  // A port is dropped: "host:8080" gives "host".
  return std::u16string(rest.substr(0, rest.find(u':')));
}

}  // namespace

std::size_t SchemeLength(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSchemeChar(text[i])) ++i;
  // The name must be followed by ':' and be at least two characters, so "C:\a" has no scheme and
  // "http" alone gives 0.
  return i >= 2 && i < text.size() && text[i] == u':' ? i : 0;
}

Location ParseLocation(std::u16string_view location) {
  Location result;
  // Empty text stays kInvalid.
  if (location.empty()) return result;
  const std::size_t scheme_length = SchemeLength(location);
  if (scheme_length == 0) {
    result.kind = LocationKind::kLocalFile;
    result.file_path = HostPath(location);
    return result;
  }
  const std::u16string scheme = common::ToLower(location.substr(0, scheme_length));
  if (scheme == u"file") {
    result.kind = LocationKind::kLocalFile;
    result.file_path = FilePathOfUrl(location);
    return result;
  }
  // Any other scheme, for example "mailto", is kUnknownScheme.
  if (scheme != u"http" && scheme != u"https" && scheme != u"ftp") {
    result.kind = LocationKind::kUnknownScheme;
    return result;
  }
  result.host = HostOf(location, scheme_length);
  if (result.host.empty()) return result;  // "http:///x" names no server
  result.kind = LocationKind::kNetwork;
  // The whole URL is stored as UTF-8, with its query and fragment.
  result.url = common::ToUtf8(location);
  return result;
}

}  // namespace winhost
