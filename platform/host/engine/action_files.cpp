// The file actions of the execute sequence, from the session's decisions
// (resolved folder properties, component action states) to files/.
#include "engine/action_files.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/text.h"
#include "engine/action_register.h"
#include "engine/reinstall_mode.h"
#include "engine/session.h"
#include "files/file_actions.h"
#include "kernel/path_text.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

constexpr int kComponentAbsent = 2;
constexpr int kComponentLocal = 3;

// What an installation's file actions share: one transaction, begun by the
// first change, and the package's tables, read once.
struct RunState {
  std::weak_ptr<InstallRun> owner;
  std::unique_ptr<files::InstallTransaction> transaction;
  std::shared_ptr<const files::PackageTables> tables;
  std::shared_ptr<const files::FileIdentities> identities;  ///< read by the first reinstall decision
  /// Transactions of nested installations, oldest first, ended with this one.
  std::vector<std::unique_ptr<files::InstallTransaction>> adopted;
};
std::mutex runs_lock;
std::map<const InstallRun*, RunState> runs;

// The state of the session's installation (under runs_lock).  A state left
// by an installation that ended without FinishFileChanges, whose address
// the new one happens to have, is rolled back and dropped.
RunState& StateOf(Session& session) {
  RunState& state = runs[&session.Run()];
  if (state.owner.lock() != session.RunPointer()) {
    state = RunState{};
    state.owner = session.RunPointer();
  }
  return state;
}

std::shared_ptr<const files::PackageTables> TablesOf(Session& session, std::string* error) {
  {
    std::lock_guard guard(runs_lock);
    if (auto& tables = StateOf(session).tables) return tables;
  }
  std::shared_ptr<const files::PackageTables> tables = files::ReadPackageTables(*session.Pkg().Database(), error);
  if (!tables) return nullptr;
  std::lock_guard guard(runs_lock);
  return StateOf(session).tables = tables;
}

std::shared_ptr<const files::FileIdentities> IdentitiesOf(Session& session, std::string* error) {
  {
    std::lock_guard guard(runs_lock);
    if (auto& identities = StateOf(session).identities) return identities;
  }
  std::shared_ptr<const files::FileIdentities> identities =
      files::ReadFileIdentities(*session.Pkg().Database(), error);
  if (!identities) return nullptr;
  std::lock_guard guard(runs_lock);
  return StateOf(session).identities = identities;
}

}  // namespace

std::string FolderPath(const Session& session, std::u16string_view property) {
  std::string path = HostPath(session.Property(property));
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

files::InstallTransaction* ChangesOf(Session& session, std::string* error) {
  // Whatever the package's folders say, the installation changes only the
  // machine's drives; an administrative image goes where TARGETDIR names.
  std::vector<std::string> also_allowed;
  if (session.Property(u"ACTION") == u"ADMIN")
    if (std::string image = FolderPath(session, u"TARGETDIR"); !image.empty()) also_allowed.push_back(std::move(image));
  std::lock_guard guard(runs_lock);
  auto& transaction = StateOf(session).transaction;
  if (!transaction) {
    files::FileResult failure;
    transaction = files::InstallTransaction::Begin(&failure);
    if (!transaction) *error = failure.message;
    else transaction->KeepOnDrives(std::move(also_allowed));
  }
  return transaction.get();
}

namespace {

// What files/ needs of the session: the package, its tables, the folders
// costing resolved and what happens to each component.
struct Context {
  std::shared_ptr<const files::PackageTables> tables;
  std::shared_ptr<const files::FileIdentities> identities;
  files::FileActionContext actions;
};

// Costing joins each folder's name to its parent's path; a name such as
// "..\\.." from the Directory table would climb out, and is refused here
// before anything is written.
bool ClimbsOut(const std::string& folder) {
  for (std::size_t start = 0; start <= folder.size();) {
    const std::size_t end = std::min(folder.find('/', start), folder.size());
    if (folder.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

std::unique_ptr<Context> MakeContext(Session& session, std::string* error) {
  auto context = std::make_unique<Context>();
  context->tables = TablesOf(session, error);
  if (!context->tables) return nullptr;
  files::FileActionContext& actions = context->actions;
  actions.package = session.Pkg().HostPath();
  actions.source_folder = FolderPath(session, u"SourceDir");
  actions.tables = context->tables.get();
  for (const files::DirectoryRow& row : context->tables->directories) {
    std::string folder = FolderPath(session, row.id);
    if (ClimbsOut(folder)) {
      *error = "The folder " + common::ToUtf8(row.id) + " (" + folder + ") leaves the folder it belongs to";
      return nullptr;
    }
    if (!folder.empty()) actions.folders[row.id] = folder;
  }
  for (const files::RemoveFileRow& row : context->tables->remove_files)
    if (std::string folder = FolderPath(session, row.directory_property); !folder.empty())
      actions.folders[row.directory_property] = folder;
  {
    std::lock_guard guard(session.states_lock);
    for (const auto& [component, state] : session.components)
      actions.components[component] = state.action == kComponentLocal    ? files::ComponentAction::Install
                                       : state.action == kComponentAbsent ? files::ComponentAction::Remove
                                                                      : files::ComponentAction::None;
  }
  const auto reinstall = ReinstallRequestOf(session, error);
  if (!reinstall) return nullptr;
  if (reinstall->reinstalling) {
    actions.reinstall = reinstall->mode;
    context->identities = IdentitiesOf(session, error);
    if (!context->identities) return nullptr;
    actions.identities = context->identities.get();
  }
  actions.long_names = session.Property(u"SHORTFILENAMES").empty();
  InstallRun* run = &session.Run();
  actions.on_file = [run](const std::u16string&) { return !run->cancel_requested.load(); };
  actions.log_line = [run](const std::string& line) { run->log.Line(common::FromUtf8(line)); };
  return context;
}

using FileAction = files::ActionOutcome (*)(const files::FileActionContext&, files::InstallTransaction&);

// `installs_files`: the action writes the product's files, beside which the
// copy of the package that the registration caches is made.
win::UINT Run(Session& session, FileAction action, bool installs_files = false) {
  std::string error;
  auto context = MakeContext(session, &error);
  files::InstallTransaction* transaction = context ? ChangesOf(session, &error) : nullptr;
  if (!transaction) {
    session.Log().Line(common::FromUtf8(error));
    return win::ERROR_INSTALL_FAILURE;
  }
  context->actions.copy_package_ahead = installs_files && RegistrationCopiesPackage(session);
  const files::ActionOutcome outcome = action(context->actions, *transaction);
  if (!outcome) session.Log().Line(common::FromUtf8(outcome.message));
  return outcome.code;
}

files::ActionOutcome AdminImage(const files::FileActionContext& context, files::InstallTransaction& transaction,
                                const std::string& target) {
  return files::LayOutAdministrativeImage(context, target, transaction);
}

}  // namespace

win::UINT InstallFilesAction(Session& session) {
  // In an administrative installation InstallAdminPackage lays the files out.
  if (session.Property(u"ACTION") == u"ADMIN") return win::ERROR_SUCCESS;
  return Run(session, &files::InstallFiles, true);
}

namespace {

// A package that has no RemoveFolders step (one without folder rows) still
// leaves no emptied folders behind: the folders of removed components go
// with their files, once empty.
files::ActionOutcome RemoveFilesAndEmptiedFolders(const files::FileActionContext& context,
                                                  files::InstallTransaction& transaction) {
  if (files::ActionOutcome removed = files::RemoveFiles(context, transaction); !removed) return removed;
  return files::RemoveFolders(context, transaction);
}

}  // namespace

win::UINT RemoveFilesAction(Session& session) { return Run(session, &RemoveFilesAndEmptiedFolders); }
win::UINT CreateFoldersAction(Session& session) { return Run(session, &files::CreateFolders); }
win::UINT RemoveFoldersAction(Session& session) { return Run(session, &files::RemoveFolders); }

win::UINT InstallAdminPackageAction(Session& session) {
  std::string error;
  auto context = MakeContext(session, &error);
  files::InstallTransaction* transaction = context ? ChangesOf(session, &error) : nullptr;
  const std::string target = FolderPath(session, u"TARGETDIR");
  if (!transaction || target.empty()) {
    session.Log().Line(common::FromUtf8(error.empty() ? "TARGETDIR is not set" : error));
    return win::ERROR_INSTALL_FAILURE;
  }
  const files::ActionOutcome outcome = AdminImage(context->actions, *transaction, target);
  if (!outcome) session.Log().Line(common::FromUtf8(outcome.message));
  return outcome.code;
}

void AdoptFileChanges(Session& parent, const InstallRun& child) {
  std::lock_guard guard(runs_lock);
  const auto it = runs.find(&child);
  if (it == runs.end()) return;
  RunState& state = StateOf(parent);
  for (auto& transaction : it->second.adopted) state.adopted.push_back(std::move(transaction));
  if (it->second.transaction) state.adopted.push_back(std::move(it->second.transaction));
  runs.erase(it);
}

// Rolls back newest first: the installation's own changes, then those of
// its nested installations in reverse order, so that a file changed by both
// ends as it was before either.
win::UINT FinishFileChanges(const InstallRun& run, bool success) {
  std::vector<std::unique_ptr<files::InstallTransaction>> newest_first;
  {
    std::lock_guard guard(runs_lock);
    const auto it = runs.find(&run);
    if (it == runs.end()) return win::ERROR_SUCCESS;
    if (it->second.transaction) newest_first.push_back(std::move(it->second.transaction));
    for (auto adopted = it->second.adopted.rbegin(); adopted != it->second.adopted.rend(); ++adopted)
      newest_first.push_back(std::move(*adopted));
    runs.erase(it);
  }
  bool finished = true;
  for (const auto& transaction : newest_first)
    if (!(success ? transaction->Commit() : transaction->Rollback())) finished = false;
  return finished ? win::ERROR_SUCCESS : win::ERROR_INSTALL_FAILURE;
}

void RecoverInterruptedFileChanges() { files::RecoverInterruptedInstallations(); }

}  // namespace winhost::engine
