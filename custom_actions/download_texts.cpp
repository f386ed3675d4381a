// Locations, byte counts and download failures as texts for the user.
#include "custom_actions/download_texts.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "custom_actions/data_fields.h"
#include "win/kernel.h"
#include "win/locale.h"
#include "win/shell.h"
#include "win/urlmon.h"

namespace custom_actions {
namespace {

// The host-name buffer, in characters, that UrlGetPartW may fill.
constexpr std::size_t kHostNameBuffer = 256;
constexpr std::size_t kNumberBuffer = 260;
constexpr std::size_t kLocationBuffer = win::INTERNET_MAX_URL_LENGTH;

// The suffix and the number of fractional digits for each step of 1,024. SizeText picks an entry
// by its step index.
struct SizeUnit {
  const char16_t* suffix;
  int decimals;
};
constexpr SizeUnit kSizeUnits[] = {{u" bytes", 0}, {u" KB", 1}, {u" MB", 2}, {u" GB", 2}};

struct ErrorText {
  win::HRESULT result;
  const char16_t* text;
};
// Failures listed here are matched exactly and get a fixed sentence with the location in %1. Every
// other failure falls back to kOtherDownloadError.
constexpr ErrorText kDownloadErrors[] = {
    {win::INET_E_NO_SESSION, u"Setup could not download %1.  An Internet session could not be established."},
    {win::INET_E_CANNOT_CONNECT, u"Setup could not download %1.  An attempt to connect to the Internet failed."},
    {win::INET_E_RESOURCE_NOT_FOUND, u"Setup could not download %1.  The server was not found."},
    {win::INET_E_OBJECT_NOT_FOUND, u"Setup could not download %1.  The file was not found."},
    {win::INET_E_DOWNLOAD_FAILURE, u"Setup could not download %1.  The connection was interrupted."},
    {win::INET_E_CONNECTION_TIMEOUT, u"Setup could not download %1.  The Internet connection has timed out."},
};
constexpr const char16_t* kOtherDownloadError =
    u"Setup could not download %1.  The download failed with error code %2 (%3).";

// A terminated, writable copy with room for at least `minimum` characters.
std::u16string Buffer(std::u16string_view text, std::size_t minimum) {
  // The size is at least text.size() + 1, so there is always a terminator in place for the
  // in-place APIs.
  std::u16string buffer(text);
  buffer.resize(std::max(minimum, text.size() + 1), u'\0');
  return buffer;
}

std::u16string Terminated(std::u16string buffer) {
  buffer.resize(std::u16string_view(buffer.c_str()).size());
  return buffer;
}

std::u16string Hex8(std::uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text(8, u'0');
  // Writes the digits from the right, one nibble at a time. For example, 0x1A gives "0000001A".
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

std::u16string FileUrlSource(std::u16string_view url) {
  std::size_t start = url.find(u':');
  if (start == std::u16string_view::npos) return std::u16string(url);
  ++start;
  while (start < url.size() && url[start] == u'/') ++start;
  const std::u16string_view rest = url.substr(start);
  const std::u16string_view last = LastComponent(rest);
  return std::u16string(url.substr(0, start + (last.data() - rest.data())));
}

std::u16string HostNameOf(std::u16string_view url) {
  const std::u16string terminated(url);
  std::u16string host(kHostNameBuffer, u'\0');
  win::DWORD size = kHostNameBuffer;
  // If the host part cannot be extracted, for example because it does not fit in 256 characters,
  // the result is empty.
  if (win::FAILED(win::UrlGetPartW(terminated.c_str(), host.data(), &size, win::URL_PART_HOSTNAME, 0))) return {};
  return Terminated(std::move(host));
}

std::u16string PathSource(std::u16string_view path) {
  std::u16string buffer = Buffer(path, win::MAX_PATH);
  // PathRemoveFileSpecW strips the last component in place, inside a buffer of at least MAX_PATH
  // characters.
  win::PathRemoveFileSpecW(buffer.data());
  return Terminated(std::move(buffer));
}

// "%f" of the count in the unit's scale.
std::u16string FixedSix(double value) {
  char digits[64];
  // Fixed notation with six decimals. The largest value, about 4.3e9 bytes, needs far fewer than
  // 64 characters.
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed, 6).ptr;
  return std::u16string(digits, end);
}

char16_t DecimalSeparator() {
  char16_t separator[8] = {};
  // Returns 0 when the locale cannot be read, and SizeText then skips trimming the decimals.
  if (win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_SDECIMAL, separator, 8) == 0) return 0;
  return separator[0];
}

}  // namespace

std::u16string_view LastComponent(std::u16string_view location) {
  // A terminated copy is made for the shell call. The offset of the match within the copy is then
  // applied to the original view, so the result points into the caller's text.
  const std::u16string terminated(location);
  const win::LPWSTR found = win::PathFindFileNameW(terminated.c_str());
  if (!found) return location;
  return location.substr(static_cast<std::size_t>(found - terminated.c_str()));
}

std::u16string SourceText(std::u16string_view location) {
  const std::u16string terminated(location);
  // File URLs are tested first because PathIsURLW would also accept them and reduce them to a host
  // name.
  if (win::UrlIsW(terminated.c_str(), win::URLIS_FILEURL)) return FileUrlSource(location);
  if (win::PathIsURLW(terminated.c_str())) return HostNameOf(location);
  return PathSource(location);
}

std::u16string FileNameOf(std::u16string_view location) {
  // Truncated first so that the name and its terminator fit in a URL-sized buffer.
  std::u16string_view name = LastComponent(location.substr(0, kLocationBuffer - 1));
  // Two more for the quotes that a name with a blank gets.
  std::u16string buffer = Buffer(name, kLocationBuffer + 2);
  win::UrlUnescapeW(buffer.data(), nullptr, nullptr, win::URL_UNESCAPE_INPLACE);
  win::PathQuoteSpacesW(buffer.data());
  return Terminated(std::move(buffer));
}

std::u16string SizeText(std::uint32_t count, std::uint32_t reference) {
  // The unit follows the reference, so related counts share one unit. For example, 0 bytes of a 3
  // MB total reads "0.00 MB".
  const std::uint64_t scale = reference == 0 ? count : reference;
  std::size_t step = 0;
  // The step rises while the scale reaches the next power of 1,024, and it stops at the last unit.
  // For example, 1,536 passes 1,024 but not 1,048,576, so the step is 1 (KB) and the value is 1.5.
  for (std::uint64_t limit = 1024; step + 1 < std::size(kSizeUnits) && scale >= limit; limit *= 1024) ++step;
  double value = count;
  for (std::size_t i = 0; i < step; ++i) value /= 1024.0;

  const std::u16string plain = FixedSix(value);
  std::u16string formatted(kNumberBuffer, u'\0');
  if (win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, plain.c_str(), nullptr, formatted.data(),
                            static_cast<win::INT>(kNumberBuffer)) == 0)
    return {};
  formatted = Terminated(std::move(formatted));

  const SizeUnit& unit = kSizeUnits[step];
  // The locale's digit count is cut to the unit's decimals, with bytes keeping one. For example,
  // with a locale giving "1.50", the separator is at 1 and one digit is kept, which gives "1.5
  // KB".
  if (const char16_t separator = DecimalSeparator()) {
    const std::size_t at = formatted.rfind(separator);
    if (at != std::u16string::npos) {
      const std::size_t keep = static_cast<std::size_t>(std::max(unit.decimals - 1, 0) + 1);
      // min keeps a text that has fewer digits than keep from being padded.
      formatted.resize(std::min(formatted.size(), at + 1 + keep));
    }
  }
  return formatted + unit.suffix;
}

std::u16string SystemMessageText(win::HRESULT result) {
  win::LPWSTR text = nullptr;
  const win::DWORD flags = win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           win::FORMAT_MESSAGE_IGNORE_INSERTS;
  // Only the low 16 bits are looked up as a system code. The system allocates the text, and it is
  // freed below even when the length is 0.
  const win::DWORD length = win::FormatMessageW(flags, nullptr, static_cast<win::DWORD>(result) & 0xFFFFu, 0,
                                                reinterpret_cast<win::LPWSTR>(&text), 0, nullptr);
  std::u16string message;
  if (length != 0 && text) message.assign(text, length);
  if (text) win::LocalFree(text);
  return message;
}

std::u16string DownloadErrorText(win::HRESULT result, std::u16string_view location) {
  // The first exact match wins. Every other result gets its eight-digit hex code and the system
  // text.
  for (const ErrorText& entry : kDownloadErrors)
    if (entry.result == result) return FormatText(entry.text, {location});
  return FormatText(kOtherDownloadError,
                    {location, Hex8(static_cast<std::uint32_t>(result)), SystemMessageText(result)});
}

}  // namespace custom_actions
