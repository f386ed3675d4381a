// Packages and cabinets made for the cabinet tests: a wixl package with an
// embedded cabinet, and cabinets made with the gcab tool.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace cabinet_test {

struct SourceFile {
  std::string id;  ///< File table key, the name inside the cabinet
  std::string contents;
};

/// Incompressible bytes, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

/// The files every test works on: a small text, a repetitive one, and a
/// random one large enough for several cabinet data blocks.
std::vector<SourceFile> SampleFiles();

/// A cabinet's members are either decompressed into memory and written by
/// a thread of their own, or, when one is too large for that, extracted
/// straight to files.  Each way's file set: SampleFiles(), and SampleFiles()
/// with a member of 5 MiB.
struct Way {
  const char* name;
  std::vector<SourceFile> files;
};
std::vector<Way> BothWays();

/// Builds `dir`/product.msi with wixl, its files in the embedded cabinet
/// "#product.cab".  Returns the package path; fails the test on error.
std::string BuildPackage(const test_support::TempDir& dir, const std::vector<SourceFile>& files);

/// Builds `dir`/<name> with the gcab tool, compressed, files named by id.
std::string BuildCabinet(const test_support::TempDir& dir, const std::string& name,
                         const std::vector<SourceFile>& files);

/// Names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace cabinet_test
