// File versions as the engine's searches use them; the reader lives with
// the file actions, which compare versions in a reinstall.
#pragma once

#include "files/file_version.h"

namespace winhost::engine {

using files::FileVersion;
using files::ParseVersion;
using files::ReadFileVersion;

}  // namespace winhost::engine
