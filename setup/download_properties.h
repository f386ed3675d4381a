// The properties that tell the download package what to fetch and where to
// put it.  Holds no OS code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

class CMsiPackage;

namespace setup {

/// What the download stage hands to the download package.
struct DownloadRequest {
  std::u16string product_name;  ///< DOWNLOADNAME
  std::u16string location;      ///< DOWNLOADPATH
  std::u16string target;        ///< DOWNLOADTARGET
  /// DOWNLOADFILE_1, DOWNLOADFILE_2, ... in order; none writes DOWNLOADFILE.
  std::optional<std::vector<std::u16string>> candidates;
  std::u16string package_file_name;  ///< DOWNLOADFILE, without candidates
};

/// PackageFileName with `suffix` put before its extension ("Tessaly20.msi"
/// and "V" give "Tessaly20V.msi"); at the end when it has no extension.
std::u16string CandidateFileName(const std::u16string& package_file_name, const std::u16string& suffix);

/// The download package joins these values into its actions' data, whose
/// fields are separated by ';' (and by '|' for the file it verifies).  A
/// separator inside the product name, the location, a file name or the
/// target would cut the data there, so that another file is fetched,
/// written or verified than the one named (or none at all): such a request
/// is refused with ERROR_INVALID_NAME before anything is written.
win::HRESULT CheckDownloadRequest(const DownloadRequest& request);

/// Writes the request into the package's Property table.  A value that
/// cannot be written leaves the package's default in force.
void WriteDownloadProperties(CMsiPackage& package, const DownloadRequest& request);

}  // namespace setup
