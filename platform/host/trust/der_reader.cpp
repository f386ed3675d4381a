// DerReader: one tag byte (high tag numbers are not used by the structures
// read here), then a short or long definite length of at most four bytes.
#include "trust/der_reader.h"

namespace winhost::trust {

bool DerReader::Next(DerElement* element) {
  const std::size_t left = static_cast<std::size_t>(end_ - next_);
  if (left < 2) return false;
  const std::uint8_t tag = next_[0];
  if ((tag & 0x1F) == 0x1F) return false;
  std::size_t header = 2;
  std::size_t length = next_[1];
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 4 || left < 2 + count) return false;  // indefinite or absurd
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | next_[2 + i];
    header += count;
  }
  if (length > left - header) return false;
  element->tag = tag;
  element->start = next_;
  element->content = next_ + header;
  element->content_size = length;
  element->total_size = header + length;
  next_ += header + length;
  return true;
}

bool DerReader::Expect(std::uint8_t tag, DerElement* element) {
  DerReader probe = *this;
  DerElement found;
  if (!probe.Next(&found) || found.tag != tag) return false;
  *this = probe;
  *element = found;
  return true;
}

bool ParseWhole(const std::uint8_t* data, std::size_t size, DerElement* element) {
  DerReader reader(data, size);
  return reader.Next(element) && reader.AtEnd();
}

}  // namespace winhost::trust
