// The temporary copy of the embedded download package.  Holds no OS code.
#pragma once

#include <string>

#include "win/types.h"

namespace setup {

/// A new path in the user's temporary folder named after a fresh GUID: its
/// standard text in upper case without braces, with the extension ".msi".
/// Empty when the temporary folder does not fit a path, so that the package
/// is never written to the current folder instead.
std::u16string NewTemporaryPackagePath();

/// A new path in `folder` named after a fresh GUID like the temporary
/// package, with `extension`.  Empty when it does not fit a path.
std::u16string NewGuidPathIn(const std::u16string& folder, const char16_t* extension);

/// Writes the executable's RT_RCDATA 1000 to `path`, created anew as a
/// temporary file.  A missing or empty resource, or a file that cannot be
/// written whole, is a failure (E_FAIL when the system gave no code).
win::HRESULT WriteEmbeddedDownloadPackage(const std::u16string& path);

}  // namespace setup
