// Journal lines, registry texts and table paths from arbitrary bytes:
// decoding never crashes, what decodes encodes back to itself, and a joined
// path stays inside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/journal.h"
#include "files/registry_rows.h"
#include "files/safe_path.h"

// Feeds arbitrary bytes to three decoders. Any value that decodes is encoded and decoded again and
// must compare equal, or the run aborts. The same bytes, read as UTF-16, also go to the registry
// parser, which only has to return without crashing, and to JoinUnder, whose result must pass
// IsWithin for /base.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto change = winhost::files::DecodeChange(text)) {
    const std::string again = winhost::files::EncodeChange(*change);
    // EncodeChange ends its line with a newline, which DecodeChange is not given, so the last
    // character is cut before decoding again.
    if (winhost::files::DecodeChange(std::string_view(again).substr(0, again.size() - 1)) != change) std::abort();
  }
  if (auto value = winhost::files::DecodeValue(text)) {
    const auto again = winhost::files::DecodeValue(winhost::files::EncodeValue(*value));
    if (!again || again->type != value->type || again->text != value->text || again->bytes != value->bytes ||
        again->number != value->number)
      std::abort();
  }
  if (auto location = winhost::files::DecodeLocation(text)) {
    const auto again = winhost::files::DecodeLocation(winhost::files::EncodeLocation(*location));
    if (!again || again->key != location->key || again->name != location->name) std::abort();
  }
  std::u16string relative;
  // Pairs the bytes little-endian into UTF-16 units, so 0x41 0x00 gives u'A'; an odd last byte is
  // dropped.
  for (std::size_t i = 0; i + 1 < size; i += 2) relative += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  (void)winhost::files::ParseRegistryValue(relative);
  if (auto joined = winhost::files::JoinUnder("/base", relative))
    if (!winhost::files::IsWithin("/base", *joined)) std::abort();
  return 0;
}
