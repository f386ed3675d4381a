// Owned texts of the custom-action library: a value, or absent.
// Holds no OS code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace custom_actions {

/// A text the caller owns.  std::nullopt means absent; an empty string is a
/// value (an unset installer property reads as empty, not absent).
using OwnedText = std::optional<std::u16string>;

/// The zero-terminated text, or nullptr when absent.
inline const char16_t* TextOrNull(const OwnedText& text) { return text ? text->c_str() : nullptr; }

/// The text, or an empty view when absent.
inline std::u16string_view TextOrEmpty(const OwnedText& text) {
  return text ? std::u16string_view(*text) : std::u16string_view();
}

/// True when the text is present and not empty.
inline bool HasText(const OwnedText& text) { return text && !text->empty(); }

/// True when the text is present and starts with `prefix`.
inline bool StartsWith(const OwnedText& text, std::u16string_view prefix) {
  return text && std::u16string_view(*text).substr(0, prefix.size()) == prefix;
}

}  // namespace custom_actions
