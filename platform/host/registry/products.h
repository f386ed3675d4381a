// The machine's product registry: every installed product with its
// properties and source list, per machine or per user, kept under
// WINHOST_ROOT/installer/products.  The installer engine registers and
// unregisters products here; MsiQueryProductStateW, MsiGetProductInfoW and
// the source-list functions answer from it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace winhost::registry {

/// Property names a product carries (the names MsiGetProductInfoW takes).
namespace product_property {
inline constexpr std::u16string_view kPackageCode = u"PackageCode";
inline constexpr std::u16string_view kVersionString = u"VersionString";  ///< "1.2.3.4"
inline constexpr std::u16string_view kProductName = u"ProductName";
inline constexpr std::u16string_view kInstallLocation = u"InstallLocation";
inline constexpr std::u16string_view kInstallSource = u"InstallSource";
inline constexpr std::u16string_view kPackageName = u"PackageName";
inline constexpr std::u16string_view kAssignmentType = u"AssignmentType";  ///< "1" per machine, "0" per user
inline constexpr std::u16string_view kLocalPackage = u"LocalPackage";
inline constexpr std::u16string_view kLanguage = u"Language";
inline constexpr std::u16string_view kPublisher = u"Publisher";
inline constexpr std::u16string_view kInstallDate = u"InstallDate";
inline constexpr std::u16string_view kLastUsedSource = u"LastUsedSource";
inline constexpr std::u16string_view kUpgradeCode = u"UpgradeCode";  ///< the family major upgrades find it by
inline constexpr std::u16string_view kRegOwner = u"RegOwner";      ///< the user's name (USERNAME)
inline constexpr std::u16string_view kRegCompany = u"RegCompany";  ///< the user's company (COMPANYNAME)
}  // namespace product_property

/// A feature of an installed product and its installed state.
struct FeatureRecord {
  std::u16string name;  ///< the Feature table's key
  win::INT state = 3;   ///< INSTALLSTATE_LOCAL, or INSTALLSTATE_ABSENT (2)

  bool operator==(const FeatureRecord&) const = default;
};

/// A component the product keeps on the machine.
struct ComponentRecord {
  std::u16string id;        ///< the Component table's key
  std::u16string guid;      ///< its ComponentId; empty for a component without one
  std::u16string key_path;  ///< the file, the registry value ("02:\\Key\\Name") or the folder that marks it present

  bool operator==(const ComponentRecord&) const = default;
};

struct Product {
  std::u16string product_code;  ///< "{GUID}" in upper case
  std::u16string user;          ///< the account of a per-user product; empty per machine
  win::INT state = 5;           ///< INSTALLSTATE_DEFAULT, or INSTALLSTATE_ADVERTISED (1)
  std::map<std::u16string, std::u16string> properties;
  std::vector<std::u16string> sources;  ///< folders (or names) to find the package in, in order
  std::vector<FeatureRecord> features;      ///< empty in a registration that predates feature records
  std::vector<ComponentRecord> components;  ///< the installed components

  std::u16string Property(std::u16string_view name) const;
  void SetProperty(std::u16string_view name, std::u16string value);
};

/// The current user's account name, as products record it.
std::u16string CurrentUser();

/// Adds or replaces the product with the same code and user.  The feature
/// and component records and the user's name and company of the replaced
/// registration carry over when `product` has none of its own: their own
/// actions keep them, and the product is registered again by every
/// installation of it.
win::UINT RegisterProduct(const Product& product);
/// Removes it; ERROR_UNKNOWN_PRODUCT when there is none.
win::UINT UnregisterProduct(std::u16string_view product_code, std::u16string_view user);

/// Every registered product.  ERROR_BAD_CONFIGURATION when the file was
/// corrupt (it has been set aside; the list is then empty).
win::UINT ReadProducts(std::vector<Product>* products);

/// The product as the current user sees it: its own per-user installation
/// first, else the per-machine one.
std::optional<Product> FindVisibleProduct(std::u16string_view product_code);
/// The product registered with exactly this code and user (empty: per
/// machine), whoever looks.
std::optional<Product> FindProduct(std::u16string_view product_code, std::u16string_view user);
/// True when some other user has it and the current user does not see it.
bool InstalledForOtherUserOnly(std::u16string_view product_code);

/// Changes one product (exact code and user) under the registry's lock.
/// ERROR_UNKNOWN_PRODUCT when there is none.
win::UINT UpdateProduct(std::u16string_view product_code, std::u16string_view user,
                        const std::function<win::UINT(Product&)>& change);

/// The host path of the file the registry is kept in, for callers that must
/// be able to put it back as it was (an installation's rollback).
std::string ProductsFilePath();

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hex digits.
bool IsProductCode(std::u16string_view text);

}  // namespace winhost::registry
