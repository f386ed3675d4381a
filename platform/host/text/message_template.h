// Expansion of a message template: inserts %1..%99 with optional !format!,
// the escapes %0 %n %r %t %% "% " %. %!, line breaks made CRLF, and the
// line-width control.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "win/types.h"

namespace winhost {

/// Where insert values come from: a va_list of the caller, or an array of
/// pointer-sized values.  Values are read once, in order, and kept, so an
/// insert may be used more than once.
class InsertArguments {
 public:
  InsertArguments() = default;  ///< no arguments at all
  explicit InsertArguments(va_list* list) : list_(list) {}
  explicit InsertArguments(const win::DWORD_PTR* array) : array_(array) {}
  bool Present() const { return list_ || array_; }
  /// The value at 1-based position `index`.
  win::DWORD_PTR At(std::size_t index);

 private:
  va_list* list_ = nullptr;
  const win::DWORD_PTR* array_ = nullptr;
  std::vector<win::DWORD_PTR> read_;
};

struct TemplateOptions {
  bool ignore_inserts = false;
  win::DWORD max_width = 0;  ///< the low byte of the flags
};

/// The expanded text, or the Win32 error code that makes FormatMessageW fail.
std::variant<std::u16string, win::DWORD> ExpandTemplate(std::u16string_view source, const TemplateOptions& options,
                                                         InsertArguments& arguments);

}  // namespace winhost
