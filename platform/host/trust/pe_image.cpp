// PE headers and the certificate table.  The table must end the file: bytes
// after it would be unsigned content that a reader of the image might use.
// The digest leaves out the whole table, whatever entries it holds.
#include "trust/pe_image.h"

#include <algorithm>
#include <vector>

#include "trust/der_reader.h"
#include "win/wintrust.h"

namespace winhost::trust {

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kCertificateDirectory = 4;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kCertificateTypePkcsSignedData = 0x0002;
constexpr std::uint64_t kLargestTable = 8u << 20;  // far above any real signature

std::uint32_t Little32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t Little16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct OptionalHeaderShape {
  std::uint16_t magic;
  std::uint32_t count_offset;      ///< NumberOfRvaAndSizes
  std::uint32_t directory_offset;  ///< DataDirectory[0]
};
constexpr OptionalHeaderShape kShapes[] = {{kPe32Magic, 92, 96}, {kPe32PlusMagic, 108, 112}};

bool AllZero(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (data[i]) return false;
  return true;
}

struct CertificateEntry {
  std::size_t offset;   ///< of its header in the table
  std::uint32_t length; ///< header included, padding not
};

/// The table's WIN_CERTIFICATE entries, each padded with zeros to eight
/// bytes.  An entry that runs past the table makes the whole table
/// unreadable; anything after the last entry is refused rather than ignored.
win::HRESULT ReadEntries(const Bytes& table, std::vector<CertificateEntry>* entries) {
  std::size_t offset = 0;
  while (offset < table.size()) {
    if (table.size() - offset < 8) return win::CRYPT_E_BAD_MSG;  // junk after the last entry
    const std::uint32_t length = Little32(table.data() + offset);
    if (length < 8 || length > table.size() - offset) return win::TRUST_E_NOSIGNATURE;
    const std::size_t padded = std::min<std::size_t>((std::size_t{length} + 7) & ~std::size_t{7}, table.size() - offset);
    if (!AllZero(table.data() + offset + length, padded - length)) return win::CRYPT_E_BAD_MSG;
    entries->push_back({offset, length});
    offset += padded;
  }
  return entries->empty() ? win::TRUST_E_NOSIGNATURE : 0;
}

/// The first Authenticode entry decides, as on the platform: tables of
/// images signed by two parties hold more than one, and entries of other
/// kinds are passed over.  Its content is one DER SignedData.
win::HRESULT SignatureFromTable(const Bytes& table, Bytes* signature) {
  std::vector<CertificateEntry> entries;
  if (const win::HRESULT read = ReadEntries(table, &entries); read != 0) return read;
  const auto authenticode = std::find_if(entries.begin(), entries.end(), [&table](const CertificateEntry& entry) {
    return Little16(table.data() + entry.offset + 6) == kCertificateTypePkcsSignedData;
  });
  if (authenticode == entries.end() || Little16(table.data() + authenticode->offset + 4) != kCertificateRevision2)
    return win::TRUST_E_NOSIGNATURE;
  const std::uint8_t* content = table.data() + authenticode->offset + 8;
  const std::size_t content_size = authenticode->length - 8;
  DerElement element;
  DerReader reader(content, content_size);
  if (!reader.Next(&element)) return win::CRYPT_E_ASN1_BADTAG;
  const std::size_t after = content_size - element.total_size;
  if (after >= 8 || !AllZero(element.start + element.total_size, after)) return win::CRYPT_E_BAD_MSG;
  signature->assign(element.start, element.start + element.total_size);
  return 0;
}

}  // namespace

win::HRESULT ReadPeSignature(const FileSource& file, PeLayout* layout, Bytes* signature) {
  std::uint8_t word[4];
  if (!file.ReadAt(0x3C, word, 4)) return win::TRUST_E_SUBJECT_FORM_UNKNOWN;
  const std::uint64_t new_header = Little32(word);
  std::uint8_t coff[26];  // "PE\0\0", the file header, the optional header's magic
  if (!file.ReadAt(new_header, coff, sizeof coff)) return win::TRUST_E_SUBJECT_FORM_UNKNOWN;
  const std::uint16_t optional_size = Little16(coff + 20);
  const std::uint64_t optional = new_header + 24;
  const OptionalHeaderShape* shape = nullptr;
  for (const auto& candidate : kShapes)
    if (Little16(coff + 24) == candidate.magic) shape = &candidate;
  if (!shape) return win::TRUST_E_SUBJECT_FORM_UNKNOWN;

  const std::uint32_t directory = shape->directory_offset + kCertificateDirectory * 8;
  std::uint8_t count[4];
  std::uint8_t entry[8];
  if (optional_size < directory + 8 || !file.ReadAt(optional + shape->count_offset, count, 4) ||
      Little32(count) <= kCertificateDirectory || !file.ReadAt(optional + directory, entry, 8))
    return win::TRUST_E_NOSIGNATURE;

  layout->checksum_offset = optional + 64;
  layout->directory_offset = optional + directory;
  layout->table_offset = Little32(entry);
  layout->table_size = Little32(entry + 4);
  if (layout->table_offset == 0 || layout->table_size == 0) return win::TRUST_E_NOSIGNATURE;
  if (layout->table_offset < layout->directory_offset + 8 ||
      layout->table_offset + layout->table_size != file.size())
    return win::TRUST_E_NOSIGNATURE;
  if (layout->table_size > kLargestTable) return win::CRYPT_E_BAD_MSG;

  Bytes table(layout->table_size);
  if (!file.ReadAt(layout->table_offset, table.data(), table.size())) return win::TRUST_E_NOSIGNATURE;
  return SignatureFromTable(table, signature);
}

win::HRESULT DigestPeImage(const FileSource& file, const PeLayout& layout, const EVP_MD* algorithm,
                           Bytes* digest) {
  StreamingDigest hash(algorithm);
  const ByteSink sink = [&hash](const std::uint8_t* data, std::size_t size) { hash.Update(data, size); };
  const bool read = file.Feed(0, layout.checksum_offset, sink) &&
                    file.Feed(layout.checksum_offset + 4, layout.directory_offset - layout.checksum_offset - 4, sink) &&
                    file.Feed(layout.directory_offset + 8, layout.table_offset - layout.directory_offset - 8, sink);
  if (!read) return win::TRUST_E_NOSIGNATURE;
  *digest = hash.Finish();
  return digest->empty() ? win::CRYPT_E_UNKNOWN_ALGO : 0;
}

}  // namespace winhost::trust
