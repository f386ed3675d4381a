// The upgrade family of a product: every Upgrade row names an upgrade code,
// a version range and languages; the related installed products go into
// the row's action property, and those a row does not only detect are
// removed before the new product is installed.
#include "engine/action_upgrade.h"

#include <optional>
#include <vector>

#include "common/text.h"
#include "engine/action_publish.h"
#include "engine/file_version.h"
#include "engine/install.h"
#include "engine/session.h"
#include "registry/products.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

namespace property = registry::product_property;

// Bits of the Upgrade table's Attributes column that these actions test.
constexpr int kOnlyDetect = 0x2;
constexpr int kIgnoreRemoveFailure = 0x4;
constexpr int kVersionMinInclusive = 0x100;
constexpr int kVersionMaxInclusive = 0x200;
constexpr int kLanguagesExclusive = 0x400;

struct UpgradeRow {
  std::u16string upgrade_code;
  std::u16string version_min;
  std::u16string version_max;
  std::u16string languages;
  int attributes = 0;
  std::u16string action_property;
};

std::vector<UpgradeRow> UpgradeRows(const Session& session) {
  std::vector<UpgradeRow> rows;
  if (!session.Pkg().HasTable("Upgrade")) return rows;
  for (const msi::Record& r : session.Pkg().Select(
           "SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Language`, `Attributes`, `ActionProperty` FROM `Upgrade`"))
    rows.push_back({r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.IsNull(5) ? 0 : r.Integer(5), r.Text(6)});
  return rows;
}

// Product versions compare by major, minor and build; the fourth field is
// not part of a product's version for upgrades.
int CompareProductVersions(const FileVersion& a, const FileVersion& b) {
  for (int i = 0; i < 3; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// An unreadable installed version never matches, nor does an unreadable bound; an empty bound
// leaves that side open. With VersionMin "1.0" and no inclusive bit, installed "1.0.0" gives order
// 0 and is excluded.
bool VersionInRange(const UpgradeRow& row, std::u16string_view installed_text) {
  const auto installed = ParseVersion(installed_text);
  if (!installed) return false;
  if (!row.version_min.empty()) {
    const auto min = ParseVersion(row.version_min);
    if (!min) return false;
    const int order = CompareProductVersions(*installed, *min);
    if (order < 0 || (order == 0 && !(row.attributes & kVersionMinInclusive))) return false;
  }
  if (!row.version_max.empty()) {
    const auto max = ParseVersion(row.version_max);
    if (!max) return false;
    const int order = CompareProductVersions(*installed, *max);
    if (order > 0 || (order == 0 && !(row.attributes & kVersionMaxInclusive))) return false;
  }
  return true;
}

// Only spaces are trimmed; text of spaces alone gives an empty view.
std::u16string_view Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// An empty list matches every language. For "1033, 1031" and installed "1031", the second entry
// trims to "1031" and is listed; with the exclusive bit the row then rejects that product.
bool LanguageMatches(const UpgradeRow& row, std::u16string_view installed_language) {
  if (row.languages.empty()) return true;
  bool listed = false;
  for (const std::u16string& language : common::Split(row.languages, u','))
    if (Trimmed(language) == installed_language) listed = true;
  return (row.attributes & kLanguagesExclusive) ? !listed : listed;
}

// A product qualifies only if it is not this product, is registered under the same user scope, has
// the row's upgrade code (compared without case), and passes the version and language checks.
std::vector<std::u16string> RelatedProducts(const Session& session, const UpgradeRow& row,
                                            const std::vector<registry::Product>& installed) {
  std::vector<std::u16string> related;
  const std::u16string own_code = session.Property(u"ProductCode");
  // A per-machine installation upgrades per-machine products, a per-user
  // one the user's own.
  const std::u16string scope = RegistrationUser(session);
  for (const registry::Product& product : installed) {
    if (common::EqualsNoCase(product.product_code, own_code) || product.user != scope) continue;
    if (!common::EqualsNoCase(product.Property(property::kUpgradeCode), row.upgrade_code)) continue;
    if (!VersionInRange(row, product.Property(property::kVersionString))) continue;
    if (!LanguageMatches(row, product.Property(property::kLanguage))) continue;
    related.push_back(product.product_code);
  }
  return related;
}

// Codes are joined with ';' and no trailing separator, the form RemoveExistingProductsAction
// splits again.
std::u16string JoinCodes(const std::vector<std::u16string>& codes) {
  std::u16string joined;
  for (const std::u16string& code : codes) joined += (joined.empty() ? u"" : u";") + code;
  return joined;
}

// A product no longer registered counts as removed. Failures are ignored when the row asks;
// otherwise a user cancel is passed on as is and any other error becomes ERROR_INSTALL_FAILURE.
win::UINT RemoveRelatedProduct(Session& session, const std::u16string& code, bool ignore_failure) {
  const auto product = registry::FindVisibleProduct(code);
  if (!product) return win::ERROR_SUCCESS;  // gone meanwhile
  const win::UINT result = RemoveThroughCachedPackage(*product, &session);
  session.Log().Line(u"Removing the earlier product " + code + u" " +
                     (result == win::ERROR_SUCCESS ? u"succeeded." : u"failed with error " + common::ToDecimal(result) + u"."));
  if (result == win::ERROR_SUCCESS || ignore_failure) return win::ERROR_SUCCESS;
  return result == win::ERROR_INSTALL_USEREXIT ? result : win::ERROR_INSTALL_FAILURE;
}

}  // namespace

win::UINT FindRelatedProductsAction(Session& session) {
  std::vector<registry::Product> installed;
  // When the installed products cannot be read the list is emptied, so no property is set and the
  // action still succeeds.
  if (registry::ReadProducts(&installed) != win::ERROR_SUCCESS) installed.clear();
  for (const UpgradeRow& row : UpgradeRows(session)) {
    if (row.action_property.empty()) continue;
    const std::vector<std::u16string> related = RelatedProducts(session, row, installed);
    // A row without matches leaves its property as it was; when rows share a property, a later row
    // with matches overwrites an earlier one.
    if (related.empty()) continue;
    session.SetProperty(row.action_property, JoinCodes(related));
  }
  return win::ERROR_SUCCESS;
}

win::UINT RemoveExistingProductsAction(Session& session) {
  // When this run removes the product itself, no earlier product is removed.
  if (RemovesProduct(session)) return win::ERROR_SUCCESS;
  for (const UpgradeRow& row : UpgradeRows(session)) {
    if ((row.attributes & kOnlyDetect) || row.action_property.empty()) continue;
    // The property may hold values from elsewhere; entries that are not product codes are skipped.
    for (const std::u16string& code : common::Split(session.Property(row.action_property), u';')) {
      if (!registry::IsProductCode(code)) continue;
      // The first removal that fails ends the action with its result; products removed before it
      // stay removed.
      if (const win::UINT result = RemoveRelatedProduct(session, code, row.attributes & kIgnoreRemoveFailure);
          result != win::ERROR_SUCCESS)
        return result;
    }
  }
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
