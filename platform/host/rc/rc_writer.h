// Writes the C++ source that carries a script's resources into a program:
// file contents through the assembler's .incbin (fast for large files),
// string blocks as arrays, and a static initializer that registers them with
// libwinhost.
#pragma once

#include <string>
#include <vector>

#include "rc_script.h"

namespace winhost_rc {

/// `files[i]` is the absolute path of script.data[i].file (empty for inline
/// data); `sizes[i]` its stored size.  `symbol_prefix` keeps the assembler
/// names apart between the modules of one program.
std::string GenerateSource(const Script& script, const std::vector<std::string>& files,
                           const std::vector<std::size_t>& sizes, const std::string& symbol_prefix,
                           const std::string& script_name);

}  // namespace winhost_rc
