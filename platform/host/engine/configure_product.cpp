// MsiConfigureProductW: an installed product changed through the package
// cached when it was registered.  Removal is what this installer offers.
#include "common/text.h"
#include "engine/install.h"
#include "registry/products.h"
#include "win/errors.h"
#include "win/msi.h"

namespace winhost::engine {

win::UINT RemoveThroughCachedPackage(const registry::Product& product, Session* parent) {
  const std::u16string cached = product.Property(registry::product_property::kLocalPackage);
  if (cached.empty()) return win::ERROR_INSTALL_SOURCE_ABSENT;
  // Removed in the scope it was installed in, whatever the package's default.
  const std::u16string_view command_line =
      product.user.empty() ? u"REMOVE=ALL ALLUSERS=1" : u"REMOVE=ALL ALLUSERS=\"\"";
  return parent ? RunNestedInstallation(*parent, cached, command_line)
                : win::MsiInstallProductW(cached.c_str(), std::u16string(command_line).c_str());
}

}  // namespace winhost::engine

namespace win {

namespace {

UINT ConfigureProduct(LPCWSTR product_code, INSTALLSTATE state) {
  namespace registry = winhost::registry;
  if (!product_code || !registry::IsProductCode(product_code)) return ERROR_INVALID_PARAMETER;
  const auto product = registry::FindVisibleProduct(product_code);
  if (!product) return ERROR_UNKNOWN_PRODUCT;
  if (state != INSTALLSTATE_ABSENT) return ERROR_CALL_NOT_IMPLEMENTED;
  // The level set last with MsiSetInternalUI applies, as for any installation.
  return winhost::engine::RemoveThroughCachedPackage(*product, nullptr);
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
