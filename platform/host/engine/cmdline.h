// The command line of an installation: PROPERTY=value pairs separated by
// blanks, a value with blanks in double quotes, "" inside quotes for one
// quote, PROPERTY="" to clear a property.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace winhost::engine {

using PropertyAssignments = std::vector<std::pair<std::u16string, std::u16string>>;

/// The pairs in order, names in upper case as the installer reads them;
/// nullopt when the text is not a valid command line (ERROR_INVALID_COMMAND_LINE).
std::optional<PropertyAssignments> ParseCommandLine(std::u16string_view text);

}  // namespace winhost::engine
