// Removing the installed product through the installer service.  Holds no
// OS code.
#include "common/hresult.h"
#include "package/msi_package.h"
#include "win/msi.h"

win::HRESULT CMsiPackage::Uninstall() {
  win::MsiSetInternalUI(win::INSTALLUILEVEL_BASIC, nullptr);
  return common::HRESULT_FROM_WIN32(
      win::MsiConfigureProductW(ProductCode.c_str(), win::INSTALLLEVEL_DEFAULT, win::INSTALLSTATE_ABSENT));
}
