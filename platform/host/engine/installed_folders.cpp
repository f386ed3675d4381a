// Installed folders from the product's component records and the
// Directory table.
#include "engine/installed_folders.h"

#include "common/text.h"
#include "drives/folders.h"
#include "drives/windows_paths.h"
#include "engine/action_publish.h"
#include "engine/session.h"

namespace winhost::engine {
namespace {

using Folders = std::map<std::u16string, std::u16string, std::less<>>;

bool ClimbsOut(std::u16string_view path) {
  for (const std::u16string& part : common::Split(path, u'/'))
    if (part == u"..") return true;
  return false;
}

// The folder of a recorded key path: the path itself for a folder (it ends
// in a separator), else the file's folder.  Registry key paths, and paths
// that are not below one of the machine's drives (a registration from
// elsewhere), name none.
std::u16string FolderOfKeyPath(const std::u16string& key_path) {
  if (ClimbsOut(key_path) || !key_path.starts_with(u'/') || !drives::IsOnDrive(common::ToUtf8(key_path))) return {};
  return key_path.substr(0, key_path.rfind(u'/') + 1);
}

// "/a/b/Name/" without its last part when that part is `name`; else empty.
std::u16string ParentFolder(const std::u16string& folder, std::u16string_view name) {
  const std::size_t cut = folder.rfind(u'/', folder.size() - 2);
  if (cut == std::u16string::npos) return {};
  const std::u16string_view last = std::u16string_view(folder).substr(cut + 1, folder.size() - cut - 2);
  return common::EqualsNoCase(last, name) ? folder.substr(0, cut + 1) : std::u16string();
}

class Placement {
 public:
  Placement(const Session& session, const FolderRows& rows)
      : rows_(rows), per_machine_(session.Property(u"ALLUSERS") == u"1") {}

  // The row at `folder`, then its parents while their names match.
  void Place(std::u16string directory, std::u16string folder) {
    for (std::size_t depth = 0; depth <= rows_.size() && !folder.empty(); ++depth) {
      if (IsStandard(directory) || folders_.count(directory)) return;
      folders_[directory] = folder;
      const auto row = rows_.find(directory);
      if (row == rows_.end() || row->second.parent.empty() || row->second.parent == directory) return;
      if (!row->second.target_name.empty()) folder = ParentFolder(folder, row->second.target_name);
      directory = row->second.parent;
    }
  }

  Folders Take() { return std::move(folders_); }

 private:
  bool IsStandard(std::u16string_view directory) const {
    return directory == u"TARGETDIR" || !drives::StandardFolderPath(directory, per_machine_).empty();
  }

  const FolderRows& rows_;
  const bool per_machine_;
  Folders folders_;
};

}  // namespace

Folders InstalledFolders(const Session& session, const FolderRows& rows) {
  const auto product = InstalledRegistration(session);
  if (!product || !session.Pkg().HasTable("Component")) return {};
  Placement placement(session, rows);
  for (const registry::ComponentRecord& component : product->components) {
    std::u16string folder = FolderOfKeyPath(component.key_path);
    if (folder.empty()) continue;
    const auto row = session.Pkg().SelectOne("SELECT `Directory_` FROM `Component` WHERE `Component` = ?", component.id);
    if (row) placement.Place(row->Text(1), std::move(folder));
  }
  return placement.Take();
}

}  // namespace winhost::engine
