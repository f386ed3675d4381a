// Recovery of installations whose process ended in the middle: run when the
// installer starts, before it changes anything itself.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

// A transaction folder is named "<pid>-<microseconds>-<counter>": the time
// and counter of its start, for ordering.
std::pair<unsigned long long, unsigned long long> StartOf(const std::string& folder) {
  const std::string name = folder.substr(folder.find_last_of('/') + 1);
  const std::size_t first = name.find('-');
  const std::size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
  if (second == std::string::npos) return {0, 0};
  return {std::strtoull(name.c_str() + first + 1, nullptr, 10), std::strtoull(name.c_str() + second + 1, nullptr, 10)};
}

}  // namespace

int RecoverInterruptedInstallations() {
  // Newest first: an installation and the nested one it ran (a major
  // upgrade's removal of the earlier product) may both have changed a file,
  // which must end as it was before the older of the two.
  std::vector<std::string> folders = TransactionFolders(RollbackRoot());
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return StartOf(a) > StartOf(b); });
  int rolled_back = 0;
  for (const std::string& folder : folders)
    if (Recover(folder)) ++rolled_back;
  return rolled_back;
}

}  // namespace winhost::files
