// Path pieces the package operations need: the folder and the file name of
// a path, and joining with exactly one separator.  Holds no OS code.
#pragma once

#include <string>
#include <string_view>

namespace package_paths {

/// Appends `name` as a path component: exactly one separator between them,
/// of the kind `folder` already uses ('\' when it has none).  An empty
/// folder gives `name`, an empty name gives `folder`.
std::u16string Join(std::u16string_view folder, std::u16string_view name);

/// The path without its last component ("C:\A\b.msi" gives "C:\A").
std::u16string FolderOf(std::u16string_view path);
/// The last component alone ("C:\A\b.msi" gives "b.msi").
std::u16string FileNameOf(std::u16string_view path);

/// The file-name part of a package file name: its last component with
/// %xx escapes decoded (each to the character U+00xx), enclosed in double
/// quotes when it contains a blank.
std::u16string SourceFileNamePart(std::u16string_view package_file_name);

/// Case-insensitive comparison of whole paths.
bool SamePath(std::u16string_view a, std::u16string_view b);

}  // namespace package_paths
