// Deciding which files an installation writes, where to, and from where;
// in a reinstall, which of them are written again.
#include <filesystem>
#include <optional>

#include "common/text.h"
#include "files/file_actions.h"
#include "files/file_identity.h"
#include "files/reinstall_rules.h"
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
  // Only an explicit Install counts. Remove, None and absent components write nothing.
  return it != context.components.end() && it->second == ComponentAction::Install;
}

// The file's name in its folder, refused when it is more than one name.
std::optional<std::string> FilePath(const std::string& folder, std::u16string_view names, bool long_names) {
  // PickName chooses the short or long half of the File table's names. A name that is not one safe
  // component is refused.
  const std::u16string_view name = PickName(names, long_names);
  if (!IsSafeComponent(name)) return std::nullopt;
  return JoinUnder(folder, name);
}

// Planner collects failures through `outcome`. Each failed Place sets it and returns nullopt, and
// PlanInstallFiles stops at the first one.
struct Planner {
  const FileActionContext& context;
  ActionOutcome* outcome;
  std::map<std::u16string, std::u16string, std::less<>> component_directories;
  std::optional<FolderMap> source_folders;

  // Source folders are resolved at most once, and only when an uncompressed file needs them. A
  // fully compressed package never resolves them.
  const FolderMap& SourceFolders() {
    if (!source_folders) {
      // The kShortSourceNames bit of the word count decides whether names on the source media are
      // short or long.
      const bool long_source_names = (context.tables->word_count & kShortSourceNames) == 0;
      source_folders = ResolveSourceFolders(context.tables->directories, context.source_folder, long_source_names);
    }
    return *source_folders;
  }

  std::optional<FilePlacement> Place(const FileRow& file) {
    // An unknown component gets an empty directory name through `[]`. The lookup below then fails
    // with a message.
    const std::u16string& directory = component_directories[file.component];
    const auto folder = context.folders.find(directory);
    if (folder == context.folders.end())
      return Fail("The folder " + Text(directory) + " of component " + Text(file.component) + " is not known");
    FilePlacement placement{file.key, {}, {}, {}};
    const auto target = FilePath(folder->second, file.file_name, context.long_names);
    if (!target) return Fail("The file name '" + Text(file.file_name) + "' of " + Text(file.key) + " leaves its folder");
    placement.target = *target;
    if (context.tables->IsCompressed(file)) {
      // The Media row is found by the file's sequence number. A missing row or an empty cabinet
      // name fails the plan.
      const MediaRow* media = context.tables->MediaFor(file.sequence);
      if (!media || media->cabinet.empty())
        return Fail("No cabinet holds the file " + Text(file.key) + " (sequence " + std::to_string(file.sequence) + ")");
      placement.cabinet = media->cabinet;
    } else {
      // The source is the same Directory row resolved under the source folder, with the source
      // media's name choice rather than the target's.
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

  // Returns nullopt_t so Place can return the failure directly as its optional.
  std::nullopt_t Fail(const std::string& message) {
    *outcome = Failure(message);
    return std::nullopt;
  }
};

// The facts of the installed file that the rule needs in `mode`.
InstalledFile Inspect(const std::string& target, const FileRow& file, const FileIdentity* identity,
                      const NeededFacts& needed) {
  InstalledFile installed;
  std::error_code error;
  installed.exists = std::filesystem::is_regular_file(target, error);
  // A missing file reports only that it is missing. None of the other facts are gathered.
  if (!installed.exists) return installed;
  // The size is compared with the File row's size. An error reading the size counts as no match.
  if (needed.size) installed.size_matches = std::filesystem::file_size(target, error) == file.size && !error;
  if (needed.version) installed.version = ReadFileVersion(target);
  // The hash is computed only when the rule needs it and the package records one for this file,
  // because it reads the whole file.
  if (needed.hash && identity && identity->hash) {
    const auto hash = HashFile(target);
    installed.hash_matches = hash && *hash == *identity->hash;
  }
  return installed;
}

bool Rewrites(const FileActionContext& context, const ReinstallMode& mode, const FileRow& file,
              const std::string& target) {
  const FileIdentity* identity = nullptr;
  if (context.identities)
    if (const auto found = context.identities->find(file.key); found != context.identities->end())
      identity = &found->second;
  // The package side gives the File table's version, if any, and whether a hash is recorded.
  const PackageFile package{identity ? identity->version : std::nullopt, identity && identity->hash};
  const ReinstallDecision decision =
      DecideReinstall(mode, package, Inspect(target, file, identity, FactsNeeded(mode, package)));
  // Each decision is logged with its reason, whether the file is written again or kept.
  if (context.log_line)
    context.log_line("Reinstall: " + target + (decision.rewrite ? " written again: " : " kept: ") + decision.reason + ".");
  return decision.rewrite;
}

}  // namespace

std::vector<FilePlacement> PlanInstallFiles(const FileActionContext& context, ActionOutcome* outcome) {
  *outcome = {};
  // A first install writes every file of the components it installs.
  Planner planner{context, outcome, ComponentDirectories(*context.tables), std::nullopt};
  std::vector<FilePlacement> plan;
  for (const FileRow& file : context.tables->files) {
    if (!Installs(context, file.component)) continue;
    auto placement = planner.Place(file);
    if (!placement) return {};
    // The reinstall test comes after Place, because it inspects the file at the target path.
    if (context.reinstall && !Rewrites(context, *context.reinstall, file, placement->target)) continue;
    plan.push_back(std::move(*placement));
  }
  return plan;
}

}  // namespace winhost::files
