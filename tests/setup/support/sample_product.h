// Sample builds of the Tessaly product package, made at run time with wixl
// and msibuild: one ProductCode and UpgradeCode for every build, a package
// code of its own for each, a welcome dialog at the full UI level, and the
// variants the setup must cope with (per user, no install location, a
// failing or restart-asking installation, a removal that fails or is
// ignored, a large payload).
#pragma once

#include <cstddef>
#include <string>

namespace sample_product {

inline constexpr char kProductCode[] = "{6A1C2B3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}";
inline constexpr char kProductName[] = "Tessaly 2.0";
/// The folder the per-machine product installs into, below drive_c.
inline constexpr char kProgramFolder[] = "Program Files (x86)/Tessaly";

/// What the installed build does when it is asked to remove itself.
enum class OnRemoval {
  Removed,
  Fails,    ///< an error action stops the removal (1603)
  Ignored,  ///< the request is dropped: the removal succeeds, the product stays
};

struct Build {
  std::string version = "2.0.6.106";
  bool per_user = false;
  bool records_install_location = true;  ///< sets ARPINSTALLLOCATION to its folder
  bool fails = false;                    ///< an error action right after InstallFiles
  bool asks_restart = false;             ///< REBOOT=Force: success with 3010
  std::size_t payload_bytes = 0;         ///< a second file of this many random bytes
  OnRemoval on_removal = OnRemoval::Removed;
};

/// The text of the build's readme.txt, which tells one build from another.
std::string ReadmeText(const Build& build);

/// Builds `folder`/`file_name`; returns its path, or "" with the tools'
/// output in *error.
std::string Make(const std::string& folder, const std::string& file_name, const Build& build, std::string* error);

}  // namespace sample_product
