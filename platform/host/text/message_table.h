// The system's message table: the text for each result code this system
// reports or receives, in the host's own words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace winhost {

/// The text for a message id: a Win32 code, an HRESULT of the Win32
/// facility (its low 16 bits are looked up), or another HRESULT with a text of
/// its own.  Every text ends with "\r\n", as the platform's texts do.
std::optional<std::u16string_view> SystemMessageText(std::uint32_t id);

}  // namespace winhost
