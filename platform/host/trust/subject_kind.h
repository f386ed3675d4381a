// Which format a file is in, judged from its first bytes.
#pragma once

#include "trust/file_source.h"

namespace winhost::trust {

enum class SubjectKind {
  kPortableExecutable,  ///< .exe, .dll: "MZ" pointing at "PE\0\0"
  kInstallerPackage,    ///< compound file (.msi)
  kUnknown,
};

SubjectKind DetectSubject(const FileSource& file);

}  // namespace winhost::trust
