// libmsi trusts the files it reads: a damaged storage or table can make it
// dereference null or read out of bounds.  Before a database is opened in
// this process, a child process opens it the same way, reads every table,
// the summary information and every stream, and for a database opened to
// be changed also writes it out once.  Only a file that survives that is
// opened here; the verdict is kept per file version (device, inode, size,
// modification time).
#pragma once

#include <string>

#include "msi/database.h"

namespace winhost::msi {

/// True when the trial in a child process completed.
bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode);

}  // namespace winhost::msi
