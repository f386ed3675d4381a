// Where an installed product's folders are: those its recorded component
// key paths name, so that a removal or a repair finds each component where
// it was installed, whatever folder properties its command line gives now.
#pragma once

#include <map>
#include <string>

namespace winhost::engine {

class Session;

/// A row of the Directory table as folder resolution sees it.
struct FolderRow {
  std::u16string parent;
  std::u16string target_name;  ///< the long target name; empty for "." (the parent itself)
};
using FolderRows = std::map<std::u16string, FolderRow, std::less<>>;

/// The host folder (ending in '/') of each Directory row that holds an
/// installed component whose recorded key path is a file or a folder on
/// the machine's drive; then of each parent whose row's name ends that
/// folder.  Standard folders (and TARGETDIR) are never among them.  Empty
/// when the product is not installed in the installation's scope.
std::map<std::u16string, std::u16string, std::less<>> InstalledFolders(const Session& session, const FolderRows& rows);

}  // namespace winhost::engine
