// The version of a program file: the fixed file information of its version
// resource (major.minor.build.revision), and version texts of the tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winhost::files {

/// Compares part by part, most significant first.
using FileVersion = std::array<std::uint16_t, 4>;

/// The file's version; nullopt for a file without one (not a program file,
/// or one without a version resource).
std::optional<FileVersion> ReadFileVersion(const std::string& host_path);

/// "1.2.3.4" (missing parts are 0); nullopt when it is not a version.
std::optional<FileVersion> ParseVersion(std::u16string_view text);

}  // namespace winhost::files
