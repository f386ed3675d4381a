// The standard actions that change files (InstallFiles, RemoveFiles,
// CreateFolders, RemoveFolders, InstallAdminPackage), carried out by
// files/file_actions.h under one install transaction per installation, and
// the end of that transaction when the installation ends.
#pragma once

#include <string>

#include "win/types.h"

namespace winhost::files {
class InstallTransaction;
}

namespace winhost::engine {

class Session;
struct InstallRun;

win::UINT InstallFilesAction(Session& session);
win::UINT RemoveFilesAction(Session& session);
win::UINT CreateFoldersAction(Session& session);
win::UINT RemoveFoldersAction(Session& session);
/// ACTION=ADMIN: the uncompressed image at TARGETDIR (files and package).
win::UINT InstallAdminPackageAction(Session& session);

/// Registry values of installed components (Registry table) written, and
/// those of removed components taken away, under the same transaction.
win::UINT WriteRegistryValuesAction(Session& session);
win::UINT RemoveRegistryValuesAction(Session& session);

/// The host path of the folder a folder property holds, without a
/// trailing separator; empty when the property is.
std::string FolderPath(const Session& session, std::u16string_view property);

/// The transaction of the session's installation, begun by its first
/// change; null with `error` set when it cannot be begun.
files::InstallTransaction* ChangesOf(Session& session, std::string* error);

/// Commits (success) or rolls back every change the installation's file
/// actions made; nothing when they made none.  ERROR_INSTALL_FAILURE when
/// the commit could not be written.
win::UINT FinishFileChanges(const InstallRun& run, bool success);

/// Hands the changes of a successful nested installation (`child`, run
/// inside the installation of `parent`) to the parent, whose end commits or
/// rolls them back with its own, newest first.
void AdoptFileChanges(Session& parent, const InstallRun& child);

/// Rolls back the installations of processes that died in the middle; to
/// run before an installation changes anything.
void RecoverInterruptedFileChanges();

}  // namespace winhost::engine
