// An installer record: fields 0..n, each null, an integer, a text or a
// stream.  Shared by the database layer (rows of views) and the installer
// engine (messages, formatted records).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "msi/handle_table.h"

namespace winhost::msi {

struct StreamData {
  std::vector<std::uint8_t> bytes;
  std::size_t read_position = 0;
};

using Field = std::variant<std::monostate, std::int32_t, std::u16string, StreamData>;

class Record : public MsiObject {
 public:
  /// A record of `count` fields plus field 0, all null.
  explicit Record(unsigned count) : fields_(count + 1) {}

  unsigned FieldCount() const { return static_cast<unsigned>(fields_.size() - 1); }
  bool InRange(unsigned field) const { return field < fields_.size(); }
  bool IsNull(unsigned field) const { return !InRange(field) || std::holds_alternative<std::monostate>(fields_[field]); }

  Field& At(unsigned field) { return fields_.at(field); }
  const Field& At(unsigned field) const { return fields_.at(field); }

  /// The field as text: an integer in decimal, null and streams as "".
  std::u16string Text(unsigned field) const;
  /// The field as an integer: MSI_NULL_INTEGER when null or not a number.
  std::int32_t Integer(unsigned field) const;

  void SetText(unsigned field, std::u16string text);  ///< "" makes it null
  void SetInteger(unsigned field, std::int32_t value);  ///< MSI_NULL_INTEGER makes it null

 private:
  std::vector<Field> fields_;
};

}  // namespace winhost::msi
