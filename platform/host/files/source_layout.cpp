// Source-side folder resolution over the Directory table.
#include "files/source_layout.h"

#include "files/safe_path.h"

namespace winhost::files {
namespace {

// "target:source" -> the side asked for; without ':' both sides are one.
std::u16string_view Side(std::u16string_view default_dir, bool source_side) {
  // Example: "Prog|Program Files:SRC" gives "SRC" on the source side and "Prog|Program Files" on
  // the target side; the first colon decides, so any later colon stays in the source part.
  const std::size_t colon = default_dir.find(u':');
  if (colon == std::u16string_view::npos) return default_dir;
  return source_side ? default_dir.substr(colon + 1) : default_dir.substr(0, colon);
}

// Resolves every Directory row at most once and keeps each result, failures included, in
// resolved_, so a parent shared by many rows is worked out only once.
class Resolver {
 public:
  using Preset = std::function<std::string(std::u16string_view)>;
  Resolver(const std::vector<DirectoryRow>& rows, std::string root, bool source_side, bool long_names,
           Preset preset = {})
      : root_(std::move(root)), source_side_(source_side), long_names_(long_names), preset_(std::move(preset)) {
    // Rows are held by pointer, so `rows` must outlive the Resolver; when two rows share an id,
    // the later one wins.
    for (const DirectoryRow& row : rows) rows_[row.id] = &row;
  }

  FolderMap All() {
    for (const auto& [id, row] : rows_) Resolve(id, 0);
    FolderMap folders;
    for (auto& [id, folder] : resolved_)
      if (folder) folders.emplace(id, *folder);
    return folders;
  }

 private:
  // A cached result is returned before the depth check. A parent id with no row yields nullopt,
  // and so does a chain of parents longer than the number of rows; either result is cached for
  // each row on the way back.
  std::optional<std::string> Resolve(const std::u16string& id, int depth) {
    if (auto done = resolved_.find(id); done != resolved_.end()) return done->second;
    const auto row = rows_.find(id);
    // Deeper than any table can legitimately nest: a loop.
    if (row == rows_.end() || depth > static_cast<int>(rows_.size())) return std::nullopt;
    std::optional<std::string> folder;
    // An empty preset string means no preset; a preset wins even over a row that has no parent.
    if (std::string preset = preset_ ? preset_(id) : std::string(); !preset.empty()) {
      folder = preset;
    } else if (row->second->parent.empty() || row->second->parent == id) {
      // A row that names itself as its parent counts as a root, just like one with an empty
      // parent.
      folder = root_;
    } else if (auto parent = Resolve(row->second->parent, depth + 1)) {
      const std::u16string_view name = PickName(Side(row->second->default_dir, source_side_), long_names_);
      // When JoinUnder refuses the name, folder stays nullopt, and every row below this one then
      // fails as well because its parent resolves to nothing.
      folder = name == u"." || name.empty() ? parent : JoinUnder(*parent, name);
    }
    resolved_[id] = folder;
    return folder;
  }

  std::string root_;
  bool source_side_;
  bool long_names_;
  Preset preset_;
  std::map<std::u16string, const DirectoryRow*> rows_;
  std::map<std::u16string, std::optional<std::string>> resolved_;
};

}  // namespace

FolderMap ResolveTargetFolders(const std::vector<DirectoryRow>& directories, const std::string& root,
                               const std::function<std::string(std::u16string_view id)>& preset, bool long_names) {
  return Resolver(directories, root, false, long_names, preset).All();
}

FolderMap ResolveSourceFolders(const std::vector<DirectoryRow>& directories, const std::string& root,
                               bool long_names) {
  return Resolver(directories, root, true, long_names).All();
}

}  // namespace winhost::files
