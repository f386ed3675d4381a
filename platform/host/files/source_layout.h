// Where the folders of the Directory table lie in a source image (the
// package's folder for uncompressed files, or an administrative image):
// each folder's source name below its parent's.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/package_tables.h"

namespace winhost::files {

using FolderMap = std::map<std::u16string, std::string, std::less<>>;

/// Each directory's folder below `root`: the source part of DefaultDir
/// ("target:source", else the target part), its long or short name, "."
/// for the parent's own folder; a directory without parent is `root`.
/// Directories whose names would leave `root` (or that loop) are left out.
FolderMap ResolveSourceFolders(const std::vector<DirectoryRow>& directories, const std::string& root,
                               bool long_names);

/// The target side: like the source side with the target names, except
/// that a directory for which `preset` gives a folder (a standard folder, a
/// property set on the command line) takes that folder.
FolderMap ResolveTargetFolders(const std::vector<DirectoryRow>& directories, const std::string& root,
                               const std::function<std::string(std::u16string_view id)>& preset, bool long_names);

}  // namespace winhost::files
