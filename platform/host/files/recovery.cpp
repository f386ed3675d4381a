// Recovery of installations whose process ended in the middle: run when the
// installer starts, before it changes anything itself.
#include <dirent.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/transaction.h"

namespace winhost::files {
namespace {

std::vector<std::string> TransactionFolders(const std::string& root) {
  std::vector<std::string> names;
  DIR* dir = opendir(root.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    // Dotted names are transactions still being set up (or "." and "..").
    if (entry->d_name[0] != '.') names.push_back(root + "/" + entry->d_name);
  }
  closedir(dir);
  return names;
}

bool HasCommitted(const std::vector<Change>& changes) {
  for (const Change& change : changes)
    if (change.kind == ChangeKind::Committed) return true;
  return false;
}

// Returns whether the folder's installation had to be rolled back.
bool Recover(const std::string& folder) {
  auto journal = Journal::OpenAbandoned(folder + "/journal");
  if (!journal) {
    // No journal at all means nothing was changed; a locked one is live.
    if (!PathExists(folder + "/journal")) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    return false;
  }
  const std::vector<Change> changes = journal->ReadAll();
  const bool roll_back = !HasCommitted(changes);
  const bool undone = !roll_back || UndoChanges(changes, *journal);
  journal.reset();
  if (undone) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return roll_back;
}

}  // namespace

int RecoverInterruptedInstallations() {
  int rolled_back = 0;
  for (const std::string& folder : TransactionFolders(RollbackRoot()))
    if (Recover(folder)) ++rolled_back;
  return rolled_back;
}

}  // namespace winhost::files
