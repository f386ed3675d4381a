// MsiConfigureProductW: an installed product changed through the package
// cached when it was registered.  Removal is what this installer offers.
#include "common/text.h"
#include "registry/products.h"
#include "win/errors.h"
#include "win/msi.h"

namespace win {

namespace {

UINT ConfigureProduct(LPCWSTR product_code, INSTALLSTATE state) {
  namespace registry = winhost::registry;
  if (!product_code || !registry::IsProductCode(product_code)) return ERROR_INVALID_PARAMETER;
  const auto product = registry::FindVisibleProduct(product_code);
  if (!product) return ERROR_UNKNOWN_PRODUCT;
  if (state != INSTALLSTATE_ABSENT) return ERROR_CALL_NOT_IMPLEMENTED;
  const std::u16string cached = product->Property(registry::product_property::kLocalPackage);
  if (cached.empty()) return ERROR_INSTALL_SOURCE_ABSENT;
  // Removed in the scope it was installed in, whatever the package's default;
  // the level set last with MsiSetInternalUI applies, as for any installation.
  const bool per_machine = product->user.empty();
  return MsiInstallProductW(cached.c_str(), per_machine ? u"REMOVE=ALL ALLUSERS=1" : u"REMOVE=ALL ALLUSERS=\"\"");
}

}  // namespace

UINT MsiConfigureProductW(LPCWSTR product_code, INT /*install_level*/, INSTALLSTATE state) {
  try {
    return ConfigureProduct(product_code, state);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;  // no exception leaves the installer
  }
}

}  // namespace win
