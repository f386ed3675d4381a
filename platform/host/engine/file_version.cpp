// Reading a program file's version.  The fixed file information starts with
// the signature 0xFEEF04BD on a 4-byte boundary inside the version resource;
// the engine looks for it in a file that starts like a program file (MZ).
#include "engine/file_version.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text.h"

namespace winhost::engine {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kMaxFileSize = 256u << 20;

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(const std::string& host_path) {
  std::FILE* file = std::fopen(host_path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && data.size() < kMaxFileSize)
    data.insert(data.end(), chunk, chunk + got);
  std::fclose(file);
  if (data.size() < 2 || data[0] != 'M' || data[1] != 'Z') return std::nullopt;
  // Signature, structure version, then the file version as two 32-bit words.
  for (std::size_t at = 0; at + 16 <= data.size(); at += 4) {
    if (Le32(&data[at]) != kFixedInfoSignature) continue;
    const std::uint32_t high = Le32(&data[at + 8]);
    const std::uint32_t low = Le32(&data[at + 12]);
    return FileVersion{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
                       static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
  }
  return std::nullopt;
}

std::optional<FileVersion> ParseVersion(std::u16string_view text) {
  FileVersion version{0, 0, 0, 0};
  std::size_t part = 0;
  std::uint32_t value = 0;
  bool digits = false;
  for (char16_t c : text) {
    if (c == u'.') {
      if (!digits || ++part >= 4) return std::nullopt;
      value = 0;
      digits = false;
      continue;
    }
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > 0xFFFF) return std::nullopt;
    version[part] = static_cast<std::uint16_t>(value);
    digits = true;
  }
  if (!digits) return std::nullopt;
  return version;
}

}  // namespace winhost::engine
