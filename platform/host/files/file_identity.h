// What tells an installed file from the package's: the version the File
// table gives it and the MD5 that the MsiFileHash table records, and the
// same hash of a file on disk.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "files/reinstall_rules.h"

namespace winhost::msi {
class Database;
}

namespace winhost::files {

struct FileIdentity {
  /// The File table's Version; nullopt when empty, a language (a number
  /// without dots) or the key of a companion file.
  std::optional<FileVersion> version;
  std::optional<FileHash> hash;  ///< the MsiFileHash row, when there is one
};

/// Every file of the package by its key.
using FileIdentities = std::map<std::u16string, FileIdentity, std::less<>>;

/// Reads the File table's versions and the MsiFileHash rows; nullptr with
/// `error` set when the package cannot be read.
std::unique_ptr<FileIdentities> ReadFileIdentities(msi::Database& database, std::string* error);

/// The version a File table's Version text stands for (see FileIdentity).
std::optional<FileVersion> PackageFileVersion(std::u16string_view text);

/// The MD5 of a file's bytes in four little-endian parts; nullopt when it
/// cannot be read.
std::optional<FileHash> HashFile(const std::string& host_path);

}  // namespace winhost::files
