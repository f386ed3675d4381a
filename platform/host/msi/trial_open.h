// libmsi trusts the files it reads: a damaged storage or table can make it
// dereference null or read out of bounds.  Before a database is opened in
// this process, the helper winhost-msi-trial (beside libwinhost.so) opens it
// the same way in a process of its own, reads every table, stream and the
// summary information, and for a database opened to be changed also writes
// it out once.  Only a file that survives that is opened here.  Verdicts are
// kept per file content.
#pragma once

#include <string>

#include "msi/database.h"

namespace winhost::msi {

/// True when the trial completed.
bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode);

}  // namespace winhost::msi
