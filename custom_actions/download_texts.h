// The texts of the locate and download actions: where a location comes from,
// the file it names, byte counts and download failures.  Holds no OS code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "win/types.h"

namespace custom_actions {

/// The last component of a path or URL: the text after the last "\", "/" or
/// ":" that is followed by a character other than "\" or "/"; the whole text
/// when there is none.
std::u16string_view LastComponent(std::u16string_view location);

/// Where a location comes from: an internet URL's host name, a file: URL
/// without its last component, a path without its last component.
std::u16string SourceText(std::u16string_view location);

/// The file a location names, %-escapes decoded, in double quotes when it
/// holds a blank.
std::u16string FileNameOf(std::u16string_view location);

/// `count` bytes in the unit of `reference` (the count itself when 0), with
/// the user's number format: "512.0 bytes", "1.5 KB", "0.00 MB", "2.00 GB".
/// Empty when number formatting fails.
std::u16string SizeText(std::uint32_t count, std::uint32_t reference);

/// The system's message text for the low 16 bits of `result` (as the system
/// gives it, normally ending in a line break); empty when it has none.
std::u16string SystemMessageText(win::HRESULT result);

/// The user text for a failed download of `location`.
std::u16string DownloadErrorText(win::HRESULT result, std::u16string_view location);

}  // namespace custom_actions
