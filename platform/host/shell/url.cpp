// URL functions: unescaping, the file-URL test and the host name part.
#include <algorithm>
#include <optional>

#include "common/text.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace winhost {
namespace {

// The URLIS kind that UrlIsW hands on to PathIsURLW.
constexpr win::DWORD kUrlIsUrl = 0;
constexpr win::DWORD kKeepScheme = 0x1;  // URL_PARTFLAG_KEEPSCHEME

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  // OR-ing 0x20 folds ASCII capitals to lower case: 'B' (0x42) becomes 'b' (0x62), giving 11.
  if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f') return (c | 0x20) - u'a' + 10;
  return -1;
}

// Each "%XY" becomes the character U+00XY; everything else is kept.
std::u16string Unescaped(std::u16string_view url, bool stop_at_extra_info) {
  std::u16string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // With URL_DONT_UNESCAPE_EXTRA_INFO, everything from the first '?' or '#' is copied unchanged:
    // "a%20b?x%20" becomes "a b?x%20".
    if (stop_at_extra_info && (url[i] == u'?' || url[i] == u'#')) {
      out += url.substr(i);
      break;
    }
    if (url[i] == u'%') {
      // Short or non-hex escapes, such as "%4" at the end or "%zz", fall through and are kept as
      // they are.
      const int high = i + 1 < url.size() ? HexValue(url[i + 1]) : -1;
      const int low = i + 2 < url.size() ? HexValue(url[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        // Three input units become one output unit, so the output never grows past the input.
        out += static_cast<char16_t>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += url[i];
  }
  return out;
}

std::size_t SchemeLength(std::u16string_view url) {
  std::size_t n = 0;
  while (n < url.size() && ((common::ToLower(url[n]) >= u'a' && common::ToLower(url[n]) <= u'z') ||
                            (url[n] >= u'0' && url[n] <= u'9') || url[n] == u'+' || url[n] == u'-' || url[n] == u'.'))
    ++n;
  return n >= 2 && n < url.size() && url[n] == u':' ? n : 0;
}

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }

// The host name of a URL with an authority; nullopt where the scheme has none.
std::optional<std::u16string> HostName(std::u16string_view url, bool keep_scheme) {
  const std::size_t scheme_length = SchemeLength(url);
  if (!scheme_length) return std::nullopt;
  const std::u16string scheme = common::ToLower(url.substr(0, scheme_length));
  static const std::u16string_view kWithHost[] = {u"http", u"https", u"ftp", u"gopher", u"news",
                                                  u"nntp", u"snews", u"telnet", u"file"};
  // Schemes outside this list have no host part and give nullopt.
  if (std::find(std::begin(kWithHost), std::end(kWithHost), scheme) == std::end(kWithHost)) return std::nullopt;
  const bool is_file = scheme == u"file";
  std::u16string_view rest = url.substr(scheme_length + 1);
  // Both slash kinds are accepted after the colon. A file URL without "//" has an empty host
  // rather than none.
  if (rest.size() < 2 || !IsSlash(rest[0]) || !IsSlash(rest[1])) {
    if (is_file) return std::u16string();
    return std::nullopt;
  }
  rest = rest.substr(2);
  // For file URLs only a slash ends the host; other schemes also stop at '?' or '#'.
  std::size_t end = 0;
  while (end < rest.size() && !IsSlash(rest[end]) && (is_file || (rest[end] != u'?' && rest[end] != u'#'))) ++end;
  std::u16string_view host = rest.substr(0, end);
  if (is_file) {
    // "file://c:\..." names a drive, not a host.
    if (host.size() == 2 && (host[1] == u':' || host[1] == u'|')) host = {};
    return std::u16string(host);
  }
  const std::size_t at = host.find(u'@');
  if (at != std::u16string_view::npos) host = host.substr(at + 1);
  host = host.substr(0, host.find(u':'));
  std::u16string result(host);
  // Only the scheme and its colon are prefixed, giving "http:example.com".
  if (keep_scheme && !result.empty()) result = std::u16string(url.substr(0, scheme_length + 1)) + result;
  return result;
}

}  // namespace
}  // namespace winhost

namespace win {

HRESULT UrlUnescapeW(LPWSTR url, LPWSTR unescaped, DWORD* size, DWORD flags) {
  if (!url) return E_INVALIDARG;
  const std::u16string text = winhost::Unescaped(url, (flags & URL_DONT_UNESCAPE_EXTRA_INFO) != 0);
  // In place, the result is written over url itself, and unescaped and size are not looked at.
  if (flags & URL_UNESCAPE_INPLACE) {
    common::CopyTo(url, text.size() + 1, text);  // never longer than the original
    return S_OK;
  }
  if (!unescaped || !size) return E_INVALIDARG;
  // The needed size counts the terminator, but on success *size does not: "a%20b" needs 4 and then
  // reports 3.
  if (*size < text.size() + 1) {
    *size = static_cast<DWORD>(text.size() + 1);
    return E_POINTER;
  }
  common::CopyTo(unescaped, *size, text);
  *size = static_cast<DWORD>(text.size());
  return S_OK;
}

BOOL UrlIsW(LPCWSTR url, DWORD kind) {
  if (!url) return FALSE;
  // A case-insensitive prefix test; strings shorter than five units simply fail it.
  if (kind == URLIS_FILEURL) return common::EqualsNoCase(std::u16string_view(url).substr(0, 5), u"file:") ? TRUE : FALSE;
  if (kind == winhost::kUrlIsUrl) return PathIsURLW(url);
  return FALSE;
}

HRESULT UrlGetPartW(LPCWSTR url, LPWSTR buffer, DWORD* size, DWORD part, DWORD flags) {
  // A zero *size is refused outright rather than reported as too small.
  if (!url || !buffer || !size || *size == 0) return E_INVALIDARG;
  if (part != URL_PART_HOSTNAME) return E_INVALIDARG;
  const auto host = winhost::HostName(url, (flags & winhost::kKeepScheme) != 0);
  if (!host) return E_FAIL;
  if (*size < host->size() + 1) {
    *size = static_cast<DWORD>(host->size() + 1);
    return E_POINTER;
  }
  common::CopyTo(buffer, *size, *host);
  *size = static_cast<DWORD>(host->size());
  return S_OK;
}

}  // namespace win
