// The rows of a package that its file actions work from: Directory,
// Component, File, Media, CreateFolder, RemoveFile, and the summary's word
// count (short or long source names, compressed or not).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace winhost::msi {
class Database;
}

namespace winhost::files {

struct DirectoryRow {
  std::u16string id, parent, default_dir;
};
struct ComponentRow {
  std::u16string id, directory;
};
struct FileRow {
  std::u16string key, component, file_name;
  std::uint64_t size = 0;
  int attributes = 0;
  int sequence = 0;
};
struct MediaRow {
  int disk_id = 0;
  int last_sequence = 0;
  std::u16string cabinet;  ///< "#stream", a file name beside the package, or empty (uncompressed)
};
struct CreateFolderRow {
  std::u16string directory, component;
};
struct RemoveFileRow {
  std::u16string key, component, file_name, directory_property;
  int install_mode = 0;  ///< 1 on install, 2 on removal, 3 both
};

/// File attribute bits that decide where a file's bytes are.
constexpr int kFileCompressed = 0x2000;
constexpr int kFileNoncompressed = 0x1000;

/// Summary word count bits.
constexpr int kShortSourceNames = 0x1;
constexpr int kCompressedSource = 0x2;
constexpr int kAdministrativeImage = 0x4;

struct PackageTables {
  std::vector<DirectoryRow> directories;
  std::vector<ComponentRow> components;
  std::vector<FileRow> files;  ///< in sequence order
  std::vector<MediaRow> media;  ///< in LastSequence order
  std::vector<CreateFolderRow> create_folders;
  std::vector<RemoveFileRow> remove_files;
  int word_count = 0;

  /// Whether a file's bytes are in a cabinet (its attributes, else the
  /// package's word count).
  bool IsCompressed(const FileRow& file) const;
  /// The Media row whose range holds a sequence number; null when none.
  const MediaRow* MediaFor(int sequence) const;
};

/// Reads the tables; missing optional tables read as empty.  nullptr with
/// `error` set when the package cannot be read.
std::unique_ptr<PackageTables> ReadPackageTables(msi::Database& database, std::string* error);

}  // namespace winhost::files
