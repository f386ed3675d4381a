// Reading a program file's version: the PE header's section table leads to
// the resource tree, whose RT_VERSION entry holds the version block with
// the fixed file information (signature 0xFEEF04BD).  Only the few bytes on
// that path are read, so a large program costs no more than a small one.
#include "files/file_version.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace winhost::files {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint16_t kVersionResource = 16;  // RT_VERSION
constexpr std::uint32_t kSubdirectory = 0x80000000;
constexpr std::uint32_t kMaxEntries = 4096;
constexpr std::uint64_t kMaxScan = 256u << 20;

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

FileVersion FromWords(std::uint32_t high, std::uint32_t low) {
  return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high & 0xFFFF),
          static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low & 0xFFFF)};
}

class ImageFile {
 public:
  explicit ImageFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~ImageFile() {
    if (file_) std::fclose(file_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  bool Read(std::uint64_t offset, void* out, std::size_t size) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, file_) == size;
  }
  std::optional<std::uint32_t> U32(std::uint64_t offset) {
    std::uint8_t bytes[4];
    if (!Read(offset, bytes, 4)) return std::nullopt;
    return Le32(bytes);
  }
  std::optional<std::uint16_t> U16(std::uint64_t offset) {
    std::uint8_t bytes[2];
    if (!Read(offset, bytes, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  }
  std::size_t ReadNext(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(out, 1, size, file_);
  }

 private:
  std::FILE* file_;
};

struct Section {
  std::uint32_t address, virtual_size, raw_size, raw_offset;
};

// Where the bytes of a relative virtual address lie in the file.
std::optional<std::uint64_t> FileOffset(const std::vector<Section>& sections, std::uint32_t address) {
  for (const Section& s : sections) {
    if (address < s.address) continue;
    const std::uint32_t inside = address - s.address;
    if (inside < std::max(s.virtual_size, s.raw_size)) {
      if (inside >= s.raw_size) return std::nullopt;  // zero-filled, not in the file
      return std::uint64_t{s.raw_offset} + inside;
    }
  }
  return std::nullopt;
}

struct Image {
  std::vector<Section> sections;
  std::uint32_t resources = 0;  // relative address of the resource tree; 0 without one
};

// The PE header's section table and resource directory; nullopt when the
// file has no PE header.
std::optional<Image> ReadImage(ImageFile& file) {
  const auto header = file.U32(0x3C);
  if (!header || file.U32(*header) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const std::uint64_t coff = std::uint64_t{*header} + 4;
  const auto section_count = file.U16(coff + 2);
  const auto optional_size = file.U16(coff + 16);
  const std::uint64_t optional = coff + 20;
  const auto magic = file.U16(optional);
  if (!section_count || !optional_size || !magic) return std::nullopt;
  const bool wide = *magic == 0x20B;  // PE32+
  Image image;
  const auto directory_count = file.U32(optional + (wide ? 108 : 92));
  if (directory_count && *directory_count > 2 && std::uint64_t{wide ? 112u : 96u} + 24 <= *optional_size)
    image.resources = file.U32(optional + (wide ? 112 : 96) + 16).value_or(0);
  const std::uint64_t table = optional + *optional_size;
  for (std::uint16_t i = 0; i < *section_count; ++i) {
    std::uint8_t row[40];
    if (!file.Read(table + 40u * i, row, sizeof row)) return std::nullopt;
    image.sections.push_back({Le32(row + 12), Le32(row + 8), Le32(row + 16), Le32(row + 20)});
  }
  return image;
}

// The entry of a resource directory with `id` (any entry when none is
// given): its offset in the tree and whether it is a directory itself.
std::optional<std::pair<std::uint32_t, bool>> Entry(ImageFile& file, std::uint64_t tree, std::uint32_t directory,
                                                    std::optional<std::uint16_t> id) {
  const auto named = file.U16(tree + directory + 12);
  const auto numbered = file.U16(tree + directory + 14);
  if (!named || !numbered) return std::nullopt;
  const std::uint32_t count = std::min<std::uint32_t>(std::uint32_t{*named} + *numbered, kMaxEntries);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = tree + directory + 16 + 8u * i;
    const auto name = file.U32(entry);
    const auto data = file.U32(entry + 4);
    if (!name || !data) return std::nullopt;
    if (id && ((*name & kSubdirectory) || (*name & 0xFFFF) != *id)) continue;
    return std::pair{*data & ~kSubdirectory, (*data & kSubdirectory) != 0};
  }
  return std::nullopt;
}

// RT_VERSION, then its first name and first language, to the data entry,
// whose block starts with VS_VERSION_INFO and the fixed information.
std::optional<FileVersion> VersionResource(ImageFile& file, const Image& image) {
  const auto tree = FileOffset(image.sections, image.resources);
  if (!image.resources || !tree) return std::nullopt;
  auto entry = Entry(file, *tree, 0, kVersionResource);
  for (int level = 0; level < 2 && entry && entry->second; ++level) entry = Entry(file, *tree, entry->first, std::nullopt);
  if (!entry || entry->second) return std::nullopt;
  const auto address = file.U32(*tree + entry->first);
  const auto block = address ? FileOffset(image.sections, *address) : std::nullopt;
  if (!block) return std::nullopt;
  // wLength, wValueLength, wType, L"VS_VERSION_INFO\0", padding to 4 bytes.
  constexpr std::uint64_t kFixedInfo = 40;
  std::uint8_t fixed[16];
  const auto value_length = file.U16(*block + 2);
  if (!value_length || *value_length < sizeof fixed || !file.Read(*block + kFixedInfo, fixed, sizeof fixed))
    return std::nullopt;
  if (Le32(fixed) != kFixedInfoSignature) return std::nullopt;
  return FromWords(Le32(fixed + 8), Le32(fixed + 12));
}

// A file that starts like a program but has no PE header is searched for
// the signature on 4-byte boundaries, in pieces.
std::optional<FileVersion> ScanForFixedInfo(ImageFile& file) {
  std::vector<std::uint8_t> window;
  std::uint8_t chunk[65536];
  std::uint64_t offset = 0;
  while (offset < kMaxScan) {
    const std::size_t got = file.ReadNext(offset, chunk, sizeof chunk);
    if (got == 0) break;
    offset += got;
    window.insert(window.end(), chunk, chunk + got);
    std::size_t at = 0;
    for (; at + 16 <= window.size(); at += 4)
      if (Le32(&window[at]) == kFixedInfoSignature) return FromWords(Le32(&window[at + 8]), Le32(&window[at + 12]));
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersion> ReadFileVersion(const std::string& host_path) {
  ImageFile file(host_path);
  std::uint8_t magic[2];
  if (!file.IsOpen() || !file.Read(0, magic, 2) || magic[0] != 'M' || magic[1] != 'Z') return std::nullopt;
  if (const auto image = ReadImage(file)) return VersionResource(file, *image);
  return ScanForFixedInfo(file);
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

}  // namespace winhost::files
