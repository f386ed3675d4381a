// A bounded reader of DER elements (definite lengths only), for the few
// structures of a signature that OpenSSL has no parser for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winhost::trust {

struct DerElement {
  std::uint8_t tag = 0;
  const std::uint8_t* start = nullptr;    ///< the tag byte
  const std::uint8_t* content = nullptr;  ///< the value octets
  std::size_t content_size = 0;
  std::size_t total_size = 0;  ///< tag, length and value
};

namespace der_tag {
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kNull = 0x05;
constexpr std::uint8_t kObjectId = 0x06;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kContext0 = 0xA0;
}  // namespace der_tag

class DerReader {
 public:
  DerReader(const std::uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}
  explicit DerReader(const DerElement& constructed)
      : DerReader(constructed.content, constructed.content_size) {}

  bool AtEnd() const { return next_ == end_; }
  /// Reads the next element; false (and nothing consumed) when the bytes
  /// left do not hold a whole, well-formed element.
  bool Next(DerElement* element);
  /// Reads the next element and requires its tag.
  bool Expect(std::uint8_t tag, DerElement* element);

 private:
  const std::uint8_t* next_;
  const std::uint8_t* end_;
};

/// Parses the header of one element spanning exactly [data, data + size).
bool ParseWhole(const std::uint8_t* data, std::size_t size, DerElement* element);

}  // namespace winhost::trust
