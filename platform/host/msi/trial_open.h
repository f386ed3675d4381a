// libmsi trusts the files it reads: a damaged storage or table can make it
// dereference null or read out of bounds.  Before a database is opened in
// this process, the helper winhost-msi-trial (trial_process.h) opens it the
// same way in a process of its own, reads every table, stream and the
// summary information, and for a database opened to be changed also writes
// it out once.  Only a file that survives that is opened here.
//
// Verdicts are remembered per file state: device, inode, size and the
// modification and change times to the nanosecond, so that an unchanged
// file is never read again to be recognised.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "msi/database.h"

namespace winhost::msi {

/// One state of a file as the file system describes it.  Any write, rename
/// over it or truncation gives another identity (the change time cannot be
/// set back by a user).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

/// The identity of the file at `host_path` now; nullopt when it is not
/// there or not a regular file.
std::optional<FileIdentity> IdentityOf(const std::string& host_path);

/// Whether any later change of the file is sure to show in its identity:
/// its times are older than the tick by which file times may lag the clock.
bool IsSettled(const FileIdentity& identity);

/// True when the trial completed on the file as it is now.  `tried`
/// receives the identity the verdict holds for, so that the caller can
/// tell whether the file it then opens is still that file.  A file that
/// keeps changing while it is tried is refused.
bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode, FileIdentity* tried = nullptr);

}  // namespace winhost::msi
