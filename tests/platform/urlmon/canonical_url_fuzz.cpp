// Locations come from command lines and resources: canonicalising any text
// must stay inside the caller's buffer, report sizes truthfully, and give a
// form that canonicalises to itself.  Number texts get the same treatment.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win/locale.h"
#include "win/urlmon.h"

namespace {

std::u16string Canonical(const std::u16string& text, win::DWORD size, bool& ok) {
  std::u16string buffer(size, u'#');
  win::DWORD length = size;
  ok = win::InternetCanonicalizeUrlW(text.c_str(), buffer.data(), &length, 0) != 0;
  if (ok) {
    if (length >= size || buffer[length] != 0) std::abort();
    buffer.resize(length);
  } else if (size > 0 && buffer[0] != 0) {
    std::abort();  // a refused result leaves an empty text, not old content
  }
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const win::DWORD buffer_size = 1 + data[0] * 16u;
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  bool ok = false;
  const std::u16string once = Canonical(text, buffer_size, ok);
  if (ok) {
    bool again_ok = false;
    if (Canonical(once, buffer_size, again_ok) != once || !again_ok) std::abort();
  }
  char16_t number[24];
  win::GetNumberFormatW(win::LOCALE_USER_DEFAULT, 0, text.c_str(), nullptr, number, data[0] % 24);
  return 0;
}
