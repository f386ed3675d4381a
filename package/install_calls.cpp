// Installing a package through the installer service.  Holds no OS code.
#include "common/hresult.h"
#include "package/msi_package.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

// Fatal exits, errors, warnings, user messages, source resolution, the
// property dump, common data and verbose lines.
constexpr win::DWORD kLogMode = 0x1C4F;

}  // namespace

win::HRESULT CMsiPackage::Install(const char16_t* command_line) {
  if (!LogFile.empty())
    win::MsiEnableLogW(kLogMode, LogFile.c_str(), win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
  else
    win::MsiEnableLogW(win::INSTALLLOGMODE_USER, nullptr, win::INSTALLLOGATTRIBUTES_APPEND);  // logging off
  win::MsiSetInternalUI(static_cast<win::INSTALLUILEVEL>(UILevel), nullptr);
  return common::HRESULT_FROM_WIN32(win::MsiInstallProductW(PackagePath.c_str(), command_line ? command_line : u""));
}
