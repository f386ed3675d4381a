// InstallFiles, RemoveFiles, CreateFolders and RemoveFolders over the
// install transaction.
#include "files/file_actions.h"

#include <dirent.h>
#include <fnmatch.h>

#include <map>
#include <set>

#include "cabinet/cabinet.h"
#include "common/text.h"
#include "drives/folders.h"
#include "files/safe_path.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

std::string Text(std::u16string_view text) { return common::ToUtf8(text); }

// Any failed file result becomes 1603 with its message. The result's own code is not passed on.
ActionOutcome FromFile(const FileResult& result) {
  return result ? ActionOutcome{} : ActionOutcome{win::ERROR_INSTALL_FAILURE, result.message};
}

ActionOutcome Cancelled() { return {win::ERROR_INSTALL_USEREXIT, "The installation was cancelled"}; }

// With no callback, every file proceeds. A callback returning false is turned into 1602 by the
// callers.
bool Proceed(const FileActionContext& context, const std::u16string& key) {
  return !context.on_file || context.on_file(key);
}

// A component that is absent from the map counts as None, so its files are neither written nor
// removed.
ComponentAction ActionOf(const FileActionContext& context, std::u16string_view component) {
  const auto it = context.components.find(component);
  return it == context.components.end() ? ComponentAction::None : it->second;
}

cabinet::CabinetSource SourceOf(const FileActionContext& context, const std::u16string& cabinet,
                                ActionOutcome* outcome) {
  // A name starting with '#' is a cabinet stored inside the package. The name is passed on with
  // its '#'.
  if (cabinet.starts_with(u'#')) return cabinet::CabinetSource::FromPackage(context.package, Text(cabinet));
  const auto path = JoinUnder(context.source_folder, cabinet);
  // When the joined path would leave the source folder, `outcome` is set and an empty path is
  // used. The caller checks `outcome` before extracting.
  if (!path) *outcome = {win::ERROR_INSTALL_FAILURE, "The cabinet name '" + Text(cabinet) + "' leaves the source folder"};
  return cabinet::CabinetSource::FromFile(path.value_or(""));
}

// Extracts the planned members of one cabinet, each moved into place as soon
// as it is written (on the extraction's writer thread, beside the
// decompression of the next ones).
ActionOutcome InstallFromCabinet(const FileActionContext& context, const std::u16string& cabinet,
                                 const std::vector<const FilePlacement*>& files, InstallTransaction& transaction) {
  ActionOutcome outcome;
  const cabinet::CabinetSource source = SourceOf(context, cabinet, &outcome);
  if (!outcome) return outcome;
  // Read on both threads, so never changed while the extraction runs.
  std::map<std::string, const FilePlacement*> wanted;
  // Cabinet members are named by File key, so the UTF-8 key is the lookup name.
  for (const FilePlacement* file : files) wanted[Text(file->key)] = file;
  std::set<std::string> placed;  // the taker's alone
  // The extraction's writer thread calls this after each member is written. Only `placed` changes
  // here.
  const auto place = [&](const cabinet::Extracted& file) -> cabinet::CabinetResult {
    // A member repeated in the cabinet is placed once, the first time.
    if (!placed.insert(file.member.name).second) return {};
    const auto wanted_file = wanted.find(file.member.name);
    if (wanted_file == wanted.end()) return {};  // not asked for: left in the staging folder
    const FilePlacement* placement = wanted_file->second;
    // Returning 1602 to the extraction stops it. The code survives to the check after
    // ExtractMembers.
    if (!Proceed(context, placement->key)) {
      const ActionOutcome cancelled = Cancelled();
      return {cancelled.code, cancelled.message};
    }
    // The staged member is moved to its target under the transaction. A failure there stops the
    // extraction with 1603.
    const FileResult moved = transaction.PlaceFile(file.path, placement->target);
    return moved ? cabinet::CabinetResult{} : cabinet::CabinetResult{win::ERROR_INSTALL_FAILURE, moved.message};
  };
  std::vector<cabinet::Extracted> extracted;
  const auto result = cabinet::ExtractMembers(
      source, transaction.StagingFolder(),
      [&](const cabinet::Member& member) {
        // An empty Decision skips the member. A wanted one is written to a fresh staging path,
        // named without its folder because the staging folder is passed separately.
        if (!wanted.count(member.name)) return cabinet::Decision{};
        const std::string staged = transaction.NewStagingPath();
        return cabinet::Decision{cabinet::Decision::Extract, staged.substr(staged.rfind('/') + 1)};
      },
      &extracted, place);
  // A cancel keeps 1602. Every other extraction failure becomes 1603.
  if (!result)
    return {result.code == win::ERROR_INSTALL_USEREXIT ? result.code : win::ERROR_INSTALL_FAILURE, result.message};
  // Each wanted key must have gone through `place`. A file listed for the cabinet but absent from
  // it fails the action.
  for (const auto& [name, placement] : wanted)
    if (!placed.count(name))
      return {win::ERROR_INSTALL_FAILURE, "The file " + name + " is not in the cabinet " + source.Describe()};
  return outcome;
}

// Files of a folder whose names match a RemoveFile pattern (* and ?).
std::vector<std::string> Matching(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> paths;
  // An unreadable or missing folder yields no matches, so its row removes nothing.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return paths;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // FNM_CASEFOLD matches regardless of case. FNM_PERIOD needs a leading dot to be matched
    // literally, so "*.log" matches "App.LOG" but not ".log".
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) paths.push_back(folder + "/" + name);
  }
  closedir(dir);
  return paths;
}

ActionOutcome RemoveMatchingFiles(const FileActionContext& context, const RemoveFileRow& row, InstallTransaction& transaction) {
  const auto folder = context.folders.find(row.directory_property);
  if (folder == context.folders.end()) return {};  // a folder property that is not set: nothing to remove
  // A row without a file name removes the folder itself.
  if (row.file_name.empty()) return FromFile(transaction.RemoveFolder(folder->second));
  const std::u16string_view pattern = PickName(row.file_name, context.long_names);
  // The pattern must be a single name. Wildcards then only reach files directly inside the folder.
  if (!IsSafeComponent(pattern))
    return {win::ERROR_INSTALL_FAILURE, "The RemoveFile name '" + Text(row.file_name) + "' leaves its folder"};
  for (const std::string& path : Matching(folder->second, Text(pattern))) {
    // Subfolders that match the pattern are left alone. Only plain entries are removed.
    if (IsFolder(path)) continue;
    if (!Proceed(context, row.key)) return Cancelled();
    if (ActionOutcome outcome = FromFile(transaction.RemoveFile(path)); !outcome) return outcome;
  }
  return {};
}

bool IsStandardFolder(std::u16string_view directory) {
  // A folder counts as standard when the drive layer knows a path for it, or when it is TARGETDIR.
  return !drives::StandardFolderPath(directory, true).empty() || directory == u"TARGETDIR";
}

}  // namespace

ActionOutcome InstallFiles(const FileActionContext& context, InstallTransaction& transaction) {
  ActionOutcome outcome;
  // A planning failure returns here before anything is written. An empty plan with no failure
  // writes nothing.
  const std::vector<FilePlacement> plan = PlanInstallFiles(context, &outcome);
  if (!outcome) return outcome;
  // Made now, beside the file work, the copy the registration caches costs
  // the installation no time of its own.
  if (!plan.empty() && context.copy_package_ahead) transaction.PrepareCopy(context.package);
  std::vector<std::u16string> cabinets;
  std::map<std::u16string, std::vector<const FilePlacement*>> by_cabinet;
  for (const FilePlacement& file : plan) {
    if (file.cabinet.empty()) continue;
    // Cabinets are listed in the order they first appear in the plan, which follows the File
    // table's order. The pointers refer into `plan`, which outlives every use.
    if (!by_cabinet.count(file.cabinet)) cabinets.push_back(file.cabinet);
    by_cabinet[file.cabinet].push_back(&file);
  }
  for (const std::u16string& cabinet : cabinets)
    if (!(outcome = InstallFromCabinet(context, cabinet, by_cabinet[cabinet], transaction))) return outcome;
  // Uncompressed files are copied only after every cabinet has been handled.
  for (const FilePlacement& file : plan) {
    if (!file.cabinet.empty()) continue;
    if (!Proceed(context, file.key)) return Cancelled();
    if (!(outcome = FromFile(transaction.CopyFileIn(file.source, file.target)))) return outcome;
  }
  return outcome;
}

ActionOutcome RemoveFiles(const FileActionContext& context, InstallTransaction& transaction) {
  std::map<std::u16string, std::u16string, std::less<>> directories;
  for (const ComponentRow& row : context.tables->components) directories[row.id] = row.directory;
  for (const FileRow& file : context.tables->files) {
    if (ActionOf(context, file.component) != ComponentAction::Remove) continue;
    // An unknown component or folder is skipped rather than failed. The `[]` lookup yields an
    // empty directory name for an unknown component.
    const auto folder = context.folders.find(directories[file.component]);
    if (folder == context.folders.end()) continue;
    const std::u16string_view name = PickName(file.file_name, context.long_names);
    const auto path = IsSafeComponent(name) ? JoinUnder(folder->second, name) : std::nullopt;
    // An unsafe name fails the whole action, so no path outside the folder is ever removed.
    if (!path) return {win::ERROR_INSTALL_FAILURE, "The file name '" + Text(file.file_name) + "' leaves its folder"};
    if (!Proceed(context, file.key)) return Cancelled();
    if (ActionOutcome outcome = FromFile(transaction.RemoveFile(*path)); !outcome) return outcome;
  }
  for (const RemoveFileRow& row : context.tables->remove_files) {
    const ComponentAction action = ActionOf(context, row.component);
    // Bit 1 of install_mode applies the row on install and bit 2 on removal. A value of 3 applies
    // it either way.
    const bool applies = (action == ComponentAction::Install && (row.install_mode & 1)) ||
                         (action == ComponentAction::Remove && (row.install_mode & 2));
    if (!applies) continue;
    if (ActionOutcome outcome = RemoveMatchingFiles(context, row, transaction); !outcome) return outcome;
  }
  return {};
}

ActionOutcome CreateFolders(const FileActionContext& context, InstallTransaction& transaction) {
  for (const CreateFolderRow& row : context.tables->create_folders) {
    if (ActionOf(context, row.component) != ComponentAction::Install) continue;
    const auto folder = context.folders.find(row.directory);
    // Unlike RemoveFolders, an unknown folder is an error here, because the folder is meant to
    // exist afterwards.
    if (folder == context.folders.end())
      return {win::ERROR_INSTALL_FAILURE, "The folder " + Text(row.directory) + " to create is not known"};
    if (ActionOutcome outcome = FromFile(transaction.CreateFolder(folder->second)); !outcome) return outcome;
  }
  return {};
}

ActionOutcome RemoveFolders(const FileActionContext& context, InstallTransaction& transaction) {
  for (const CreateFolderRow& row : context.tables->create_folders) {
    if (ActionOf(context, row.component) != ComponentAction::Remove) continue;
    const auto folder = context.folders.find(row.directory);
    if (folder == context.folders.end()) continue;
    if (ActionOutcome outcome = FromFile(transaction.RemoveFolder(folder->second)); !outcome) return outcome;
  }
  // The folders that held a removed component's files go too once empty,
  // up to the first standard folder (Program Files stays).
  std::map<std::u16string, std::u16string, std::less<>> parents;
  for (const DirectoryRow& row : context.tables->directories) parents[row.id] = row.parent;
  for (const ComponentRow& component : context.tables->components) {
    if (ActionOf(context, component.id) != ComponentAction::Remove) continue;
    std::u16string directory = component.directory;
    // The depth bound allows at most one step per Directory row plus one, so a parent cycle cannot
    // loop forever. An empty parent (the root) or a standard folder ends the walk.
    for (std::size_t depth = 0; depth <= parents.size() && !directory.empty() && !IsStandardFolder(directory); ++depth) {
      const auto folder = context.folders.find(directory);
      if (folder == context.folders.end()) break;
      if (ActionOutcome outcome = FromFile(transaction.RemoveFolder(folder->second)); !outcome) return outcome;
      // A folder that still exists after RemoveFolder stops the walk, so its parents are kept too.
      if (PathExists(folder->second)) break;
      // A directory missing from `parents` yields an empty name, which ends the loop.
      directory = parents[directory];
    }
  }
  return {};
}

}  // namespace winhost::files
