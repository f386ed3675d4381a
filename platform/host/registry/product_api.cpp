// The installer's product functions over the product registry: state,
// information and the source list.
#include "common/text.h"
#include "msi/buffer_protocol.h"
#include "registry/products.h"
#include "win/errors.h"
#include "win/msi.h"

namespace winhost::registry {
namespace {

namespace prop = product_property;

// "1.2.3" as the installer's version number: major in the top byte, minor
// in the next, build in the low word.
std::u16string VersionNumber(std::u16string_view text) {
  // Non-digit characters are skipped, and each field is capped at 0xFFFFFF while it accumulates so
  // a long run of digits cannot overflow. Parts after the third are ignored. For "1.2.3": (1 <<
  // 24) | (2 << 16) | 3 = 16908291.
  const auto parts = common::Split(text, u'.');
  std::uint32_t fields[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i)
    for (const char16_t c : parts[i])
      if (c >= u'0' && c <= u'9') fields[i] = std::min<std::uint32_t>(fields[i] * 10 + (c - u'0'), 0xFFFFFF);
  // The final caps hold major and minor to a byte and build to a word, so "300.1.70000" packs as
  // 255, 1 and 65535.
  const std::uint32_t number = (std::min(fields[0], 255u) << 24) | (std::min(fields[1], 255u) << 16) |
                               std::min(fields[2], 65535u);
  return common::ToDecimal(number);
}

std::u16string VersionPart(std::u16string_view text, std::size_t index) {
  const auto parts = common::Split(text, u'.');
  // A part the string lacks reads as "0", so "4" has minor "0". A part that exists comes back as
  // written, not as a parsed number.
  return index < parts.size() ? parts[index] : u"0";
}

using Reader = std::u16string (*)(const Product&);
// Pairs a name MsiGetProductInfoW accepts with the function that reads it from a stored product.
// Several names read the same property in different forms.
struct InfoName {
  std::u16string_view name;
  Reader read;
};

// The names MsiGetProductInfoW knows; any other is ERROR_UNKNOWN_PROPERTY.
const InfoName kInfoNames[] = {
    {u"PackageCode", [](const Product& p) { return p.Property(prop::kPackageCode); }},
    {u"Version", [](const Product& p) { return VersionNumber(p.Property(prop::kVersionString)); }},
    {u"VersionString", [](const Product& p) { return p.Property(prop::kVersionString); }},
    {u"VersionMajor", [](const Product& p) { return VersionPart(p.Property(prop::kVersionString), 0); }},
    {u"VersionMinor", [](const Product& p) { return VersionPart(p.Property(prop::kVersionString), 1); }},
    {u"ProductName", [](const Product& p) { return p.Property(prop::kProductName); }},
    {u"InstalledProductName", [](const Product& p) { return p.Property(prop::kProductName); }},
    {u"InstallLocation", [](const Product& p) { return p.Property(prop::kInstallLocation); }},
    {u"InstallSource", [](const Product& p) { return p.Property(prop::kInstallSource); }},
    {u"PackageName", [](const Product& p) { return p.Property(prop::kPackageName); }},
    {u"AssignmentType", [](const Product& p) { return p.Property(prop::kAssignmentType); }},
    {u"LocalPackage", [](const Product& p) { return p.Property(prop::kLocalPackage); }},
    {u"Language", [](const Product& p) { return p.Property(prop::kLanguage); }},
    {u"Publisher", [](const Product& p) { return p.Property(prop::kPublisher); }},
    {u"InstallDate", [](const Product& p) { return p.Property(prop::kInstallDate); }},
    {u"LastUsedSource", [](const Product& p) { return p.Property(prop::kLastUsedSource); }},
    {u"RegOwner", [](const Product& p) { return p.Property(prop::kRegOwner); }},
    {u"RegCompany", [](const Product& p) { return p.Property(prop::kRegCompany); }},
};

// A per-machine product is named by no user (null or empty).
std::u16string_view Owner(win::LPCWSTR user) { return common::View(user); }

}  // namespace
}  // namespace winhost::registry

namespace win {

INSTALLSTATE MsiQueryProductStateW(LPCWSTR product_code) {
  using namespace winhost::registry;
  // A missing or malformed code is INSTALLSTATE_INVALIDARG, and the registry is not read.
  if (!product_code || !IsProductCode(product_code)) return INSTALLSTATE_INVALIDARG;
  // The stored state number is returned unchanged as the installer state.
  if (const auto product = FindVisibleProduct(product_code)) return static_cast<INSTALLSTATE>(product->state);
  // A product registered only for other users is ABSENT to this user. A code nobody has registered
  // is UNKNOWN.
  return InstalledForOtherUserOnly(product_code) ? INSTALLSTATE_ABSENT : INSTALLSTATE_UNKNOWN;
}

UINT MsiGetProductInfoW(LPCWSTR product_code, LPCWSTR property, LPWSTR buffer, DWORD* size) {
  using namespace winhost::registry;
  if (!product_code || !property || !IsProductCode(product_code)) return ERROR_INVALID_PARAMETER;
  // A buffer is accepted only together with a size to write back.
  if (buffer && !size) return ERROR_INVALID_PARAMETER;
  const InfoName* name = nullptr;
  // The property name must match exactly, including case.
  for (const InfoName& candidate : kInfoNames)
    if (candidate.name == common::View(property)) name = &candidate;
  // An unknown product is checked before an unknown name, so a bad name for a missing product
  // gives ERROR_UNKNOWN_PRODUCT.
  const auto product = FindVisibleProduct(product_code);
  if (!product) return ERROR_UNKNOWN_PRODUCT;
  if (!name) return ERROR_UNKNOWN_PROPERTY;
  // When the buffer is too short, CopyOut is told to leave its contents as they were.
  return winhost::msi::CopyOut(name->read(*product), buffer, size, /*untouched_when_short=*/true);
}

UINT MsiSourceListAddSourceW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved, LPCWSTR source) {
  using namespace winhost::registry;
  // An empty source is rejected along with a null one.
  if (!product_code || !IsProductCode(product_code) || reserved != 0 || !source || !*source)
    return ERROR_INVALID_PARAMETER;
  // The user name picks the registration exactly, with null or empty meaning the per-machine one.
  // A code and user with no registration yield ERROR_UNKNOWN_PRODUCT from UpdateProduct.
  return UpdateProduct(product_code, Owner(user_name), [&](Product& product) {
    // A source already listed in any case is not added again, yet the call still succeeds. A new
    // one goes last, so earlier sources keep their search order.
    for (const auto& known : product.sources)
      if (common::EqualsNoCase(known, common::View(source))) return ERROR_SUCCESS;
    product.sources.emplace_back(common::View(source));
    return ERROR_SUCCESS;
  });
}

UINT MsiSourceListForceResolutionW(LPCWSTR product_code, LPCWSTR user_name, DWORD reserved) {
  using namespace winhost::registry;
  if (!product_code || !IsProductCode(product_code) || reserved != 0) return ERROR_INVALID_PARAMETER;
  // Forgetting the source last used makes the next repair search the list.
  return UpdateProduct(product_code, Owner(user_name), [](Product& product) {
    // Erasing a property the product lacks changes nothing, so the call succeeds either way.
    product.properties.erase(std::u16string(product_property::kLastUsedSource));
    return ERROR_SUCCESS;
  });
}

}  // namespace win
