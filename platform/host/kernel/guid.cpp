// GUIDs: random ones (version 4) from the kernel's generator, and their
// standard text form.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "win/ole.h"

namespace win {

// Reads 16 bytes from getrandom: a read cut short by a signal is retried, and a short read
// continues from where it stopped. Any other failure, or a read of zero bytes, returns E_FAIL
// before the GUID is written.
HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return E_FAIL;
    filled += static_cast<std::size_t>(n);
  }
  std::memcpy(guid, bytes, sizeof bytes);
  // The raw bytes land in the fields in host byte order. Only the top four bits of Data3 and the
  // top two of Data4[0] are then forced; the other 122 bits stay random.
  guid->Data3 = static_cast<std::uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);  // version 4
  guid->Data4[0] = static_cast<std::uint8_t>((guid->Data4[0] & 0x3F) | 0x80);  // the standard variant
  return S_OK;
}

INT StringFromGUID2(const GUID& guid, LPWSTR buffer, INT size) {
  // The text "{8-4-4-4-12 hex digits}" is 38 characters. The terminator that snprintf writes makes
  // 39, and that count is both the buffer size required and the value returned.
  constexpr INT kLength = 39;  // braces, 32 digits, 4 hyphens and the terminator
  if (!buffer || size < kLength) return 0;
  char text[kLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  // Widening each char is exact, since the text holds only hex digits, hyphens and braces.
  for (INT i = 0; i < kLength; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  return kLength;
}

}  // namespace win
