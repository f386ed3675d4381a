// The Tessaly product's run controller and the factory that makes it.
// Holds no OS code.
#include "setup/tessaly_setup_run.h"

#include <new>

namespace setup {

CTessalySetupRun::~CTessalySetupRun() = default;

void CTessalySetupRun::ConfigureProduct() {
  ProductName = kTessalyProductName;
  DownloadPath = kTessalyDownloadPath;
  PackageFileName = kTessalyPackageFileName;
}

CSetupRun* CreateTessalySetupRun() { return new (std::nothrow) CTessalySetupRun(); }

CSetupRun* (*const CreateSetupRun)() = &CreateTessalySetupRun;

}  // namespace setup
