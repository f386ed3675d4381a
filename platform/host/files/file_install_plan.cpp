// Deciding which files an installation writes, where to, and from where.
#include <filesystem>
#include <optional>

#include "common/text.h"
#include "files/file_actions.h"
#include "files/safe_path.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

std::string Text(std::u16string_view text) { return common::ToUtf8(text); }

ActionOutcome Failure(const std::string& message) { return {win::ERROR_INSTALL_FAILURE, message}; }

std::map<std::u16string, std::u16string, std::less<>> ComponentDirectories(const PackageTables& tables) {
  std::map<std::u16string, std::u16string, std::less<>> directories;
  for (const ComponentRow& row : tables.components) directories[row.id] = row.directory;
  return directories;
}

bool Installs(const FileActionContext& context, std::u16string_view component) {
  const auto it = context.components.find(component);
  return it != context.components.end() && it->second == ComponentAction::Install;
}

// The file's name in its folder, refused when it is more than one name.
std::optional<std::string> FilePath(const std::string& folder, std::u16string_view names, bool long_names) {
  const std::u16string_view name = PickName(names, long_names);
  if (!IsSafeComponent(name)) return std::nullopt;
  return JoinUnder(folder, name);
}

struct Planner {
  const FileActionContext& context;
  ActionOutcome* outcome;
  std::map<std::u16string, std::u16string, std::less<>> component_directories;
  std::optional<FolderMap> source_folders;

  const FolderMap& SourceFolders() {
    if (!source_folders) {
      const bool long_source_names = (context.tables->word_count & kShortSourceNames) == 0;
      source_folders = ResolveSourceFolders(context.tables->directories, context.source_folder, long_source_names);
    }
    return *source_folders;
  }

  std::optional<FilePlacement> Place(const FileRow& file) {
    const std::u16string& directory = component_directories[file.component];
    const auto folder = context.folders.find(directory);
    if (folder == context.folders.end())
      return Fail("The folder " + Text(directory) + " of component " + Text(file.component) + " is not known");
    FilePlacement placement{file.key, {}, {}, {}};
    const auto target = FilePath(folder->second, file.file_name, context.long_names);
    if (!target) return Fail("The file name '" + Text(file.file_name) + "' of " + Text(file.key) + " leaves its folder");
    placement.target = *target;
    if (context.tables->IsCompressed(file)) {
      const MediaRow* media = context.tables->MediaFor(file.sequence);
      if (!media || media->cabinet.empty())
        return Fail("No cabinet holds the file " + Text(file.key) + " (sequence " + std::to_string(file.sequence) + ")");
      placement.cabinet = media->cabinet;
    } else {
      const auto source_folder = SourceFolders().find(directory);
      const bool long_source_names = (context.tables->word_count & kShortSourceNames) == 0;
      const auto source = source_folder == SourceFolders().end()
                              ? std::nullopt
                              : FilePath(source_folder->second, file.file_name, long_source_names);
      if (!source) return Fail("The source of the file " + Text(file.key) + " cannot be located");
      placement.source = *source;
    }
    return placement;
  }

  std::nullopt_t Fail(const std::string& message) {
    *outcome = Failure(message);
    return std::nullopt;
  }
};

std::uint64_t SizeOf(const std::string& path, bool* exists) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  *exists = !error;
  return error ? 0 : size;
}

}  // namespace

bool ReinstallRewrites(std::u16string_view mode, bool exists, bool size_matches) {
  if (!exists) return true;
  const std::u16string lower = common::ToLower(mode);
  if (lower.find(u'a') != std::u16string::npos) return true;
  return lower.find(u'c') != std::u16string::npos && !size_matches;
}

std::vector<FilePlacement> PlanInstallFiles(const FileActionContext& context, ActionOutcome* outcome) {
  *outcome = {};
  Planner planner{context, outcome, ComponentDirectories(*context.tables), std::nullopt};
  std::vector<FilePlacement> plan;
  for (const FileRow& file : context.tables->files) {
    if (!Installs(context, file.component)) continue;
    auto placement = planner.Place(file);
    if (!placement) return {};
    if (!context.reinstall_mode.empty()) {
      bool exists = false;
      const std::uint64_t size = SizeOf(placement->target, &exists);
      if (!ReinstallRewrites(context.reinstall_mode, exists, size == file.size)) continue;
    }
    plan.push_back(std::move(*placement));
  }
  return plan;
}

}  // namespace winhost::files
