// The machine's ANSI code page and conversion from it: 1252 unless
// WINHOST_ACP names another the host knows (28591 Latin-1, 65001 UTF-8).
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/text.h"
#include "machine/profile.h"
#include "win/kernel.h"

namespace winhost {
namespace {

constexpr win::UINT kCodePage1252 = 1252;
constexpr win::UINT kLatin1 = 28591;
constexpr win::UINT kThreadAcp = 3;
constexpr win::DWORD kErrorInvalidChars = 0x8;  // MB_ERR_INVALID_CHARS

// 1252 differs from Latin-1 only in 0x80-0x9F.  The five bytes it leaves
// undefined map to the C1 control of the same value, as the platform does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool Known(win::UINT code_page) {
  return code_page == kCodePage1252 || code_page == kLatin1 || code_page == win::CP_UTF8;
}

std::u16string FromSingleByte(std::string_view bytes, bool is_1252) {
  std::u16string text;
  text.reserve(bytes.size());
  for (unsigned char c : bytes) text += (is_1252 && c >= 0x80 && c < 0xA0) ? k1252High[c - 0x80] : char16_t(c);
  return text;
}

bool ValidUtf8(std::string_view bytes, const std::u16string& converted) {
  // FromUtf8 marks what it could not read with U+FFFD; a real U+FFFD is EF BF BD.
  std::size_t replacements = 0, genuine = 0;
  for (char16_t c : converted) replacements += c == 0xFFFD;
  for (std::size_t at = bytes.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = bytes.find("\xEF\xBF\xBD", at + 3))
    ++genuine;
  return replacements == genuine;
}

}  // namespace
}  // namespace winhost

namespace win {

UINT GetACP() {
  const std::string configured = winhost::Env("WINHOST_ACP");
  const UINT code_page = configured.empty() ? 0 : static_cast<UINT>(std::strtoul(configured.c_str(), nullptr, 10));
  return winhost::Known(code_page) ? code_page : winhost::kCodePage1252;
}

INT MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, INT size, LPWSTR buffer, INT buffer_size) {
  if (code_page == CP_ACP || code_page == winhost::kThreadAcp) code_page = GetACP();
  if (!text || size < -1 || size == 0 || buffer_size < 0 || (buffer_size > 0 && !buffer) || !winhost::Known(code_page)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the text is zero-terminated and the terminator is converted too.
  const std::string_view bytes(text, size == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(size));
  const std::u16string wide =
      code_page == CP_UTF8 ? common::FromUtf8(bytes) : winhost::FromSingleByte(bytes, code_page == winhost::kCodePage1252);
  if (code_page == CP_UTF8 && (flags & winhost::kErrorInvalidChars) && !winhost::ValidUtf8(bytes, wide)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (buffer_size == 0) return static_cast<INT>(wide.size());
  if (wide.size() > static_cast<std::size_t>(buffer_size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<INT>(wide.size());
}

}  // namespace win
