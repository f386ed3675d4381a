// CSetupUtil and the free text, message and path helpers of the setup
// executable.  Holds no OS code.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace setup {

/// Base of the run controller; it has no data of its own.
class CSetupUtil {
 public:
  virtual ~CSetupUtil() = default;
};

/// String `id` of the executable's string table (cut at 2,048 characters),
/// expanded by the platform's message formatter with %1, %2, ... taken from
/// `inserts` in order.  Empty when the string does not load or the template
/// is rejected.
std::u16string FormatResourceString(win::UINT id, std::initializer_list<std::u16string_view> inserts = {});

/// The system message table's text for the low 16 bits of `hr`, as the
/// system has it (line break included); empty when the system has none.
std::u16string GetSystemErrorText(win::HRESULT hr);

/// String `id` of the executable's string table, cut at 2,048 characters;
/// empty when there is none.
std::u16string LoadResourceText(win::UINT id);

/// The non-empty lines joined with a line feed and two blanks between them.
std::u16string JoinLines(const std::vector<std::u16string>& lines);

/// Where a download location P lies: for a URL, P up to and including its
/// last '/'; otherwise P without its last component, with a trailing
/// separator ("" for a bare file name).
std::u16string GetSourceFolder(std::u16string_view location);

/// The last component of a location, %xx escapes decoded, in double quotes
/// when it contains a blank.
std::u16string GetSourceFileName(std::u16string_view location);

/// A folder path that ends with a separator: the text itself when it
/// already does, else with one of the kind the platform's path functions add.
std::u16string WithTrailingSeparator(std::u16string_view folder);

/// True when the text ends with '\' or '/'.
bool EndsWithSeparator(std::u16string_view path);

/// True while another setup program holds the machine-wide setup lock (or
/// the lock cannot be probed).  Never holds the lock itself.
bool IsSetupRunning();

}  // namespace setup
