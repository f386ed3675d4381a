// CTessalySetupRun: the run controller of the Tessaly product, with its fixed
// configuration.  Holds no OS code.
#pragma once

#include "setup/setup_run.h"

namespace setup {

/// Where the Tessaly packages are published; ends with '/' so that a
/// candidate file name can be appended directly.
inline constexpr char16_t kTessalyDownloadPath[] = u"http://downloads.marrowby.example/files/";
inline constexpr char16_t kTessalyProductName[] = u"Tessaly 2.0";
inline constexpr char16_t kTessalyPackageFileName[] = u"Tessaly20.msi";

class CTessalySetupRun : public CSetupRun {
 public:
  ~CTessalySetupRun() override;
  /// The product's own configuration; reads no resource.
  void ConfigureProduct() override;
};

/// Allocates a CTessalySetupRun; the value of CreateSetupRun.
CSetupRun* CreateTessalySetupRun();

}  // namespace setup
