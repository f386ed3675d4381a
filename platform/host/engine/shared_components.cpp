// Clients of components: the product registry's records and the permanent
// components, against the components an installation removes.
#include "engine/shared_components.h"

#include "common/text.h"
#include "engine/action_publish.h"
#include "engine/session.h"
#include "kernel/path_text.h"
#include "registry/permanent_components.h"
#include "registry/products.h"

namespace winhost::engine {
namespace {

// Every ComponentId of a product's cached package: all of them count, since
// a registration without component records does not say which it holds,
// and keeping a file is better than taking it from a product that uses it.
std::set<std::u16string> IdsInCachedPackage(const registry::Product& product) {
  // An empty set comes back, not an error, when the product has no cached package path, the
  // package does not open, or it has no Component table; that product then holds nothing.
  std::set<std::u16string> ids;
  const std::u16string cached = product.Property(registry::product_property::kLocalPackage);
  if (cached.empty()) return ids;
  win::UINT error = 0;
  const auto package = Package::Open(HostPath(cached), &error);
  if (!package || !package->HasTable("Component")) return ids;
  for (const msi::Record& row : package->Select("SELECT `ComponentId` FROM `Component`"))
    if (std::u16string id = registry::NormalizedComponentId(row.Text(1)); !id.empty()) ids.insert(std::move(id));
  return ids;
}

}  // namespace

std::u16string ComponentIdOf(const Session& session, std::u16string_view component) {
  // A package without a Component table has no ComponentIds; the empty result makes
  // KeepSharedComponents leave the component's removal as it is.
  if (!session.Pkg().HasTable("Component")) return {};
  const auto row = session.Pkg().SelectOne("SELECT `ComponentId` FROM `Component` WHERE `Component` = ?", component);
  return row ? registry::NormalizedComponentId(row->Text(1)) : std::u16string();
}

std::set<std::u16string> ComponentsHeldElsewhere(const Session& session) {
  // The permanent components start the set, so a permanent component stays held even when no
  // product lists it.
  std::set<std::u16string> held = registry::PermanentComponents();
  std::vector<registry::Product> products;
  registry::ReadProducts(&products);
  const std::u16string code = session.Property(u"ProductCode");
  const std::u16string user = RegistrationUser(session);
  for (const registry::Product& product : products) {
    // Only this product's own registration is skipped, matched by product code without regard to
    // case and by exact user; the same product code registered for another user counts as another
    // client.
    if (common::EqualsNoCase(product.product_code, code) && product.user == user) continue;
    if (product.components.empty()) {
      held.merge(IdsInCachedPackage(product));
      continue;
    }
    for (const registry::ComponentRecord& component : product.components)
      if (std::u16string id = registry::NormalizedComponentId(component.guid); !id.empty()) held.insert(std::move(id));
  }
  return held;
}

void KeepSharedComponents(Session& session, ItemStates& components) {
  for (auto& [name, state] : components) {
    // Only a component installed locally and now set to be removed is considered; every other
    // state pair is left alone.
    if (state.action != kStateAbsent || state.installed != kStateLocal) continue;
    const std::u16string id = ComponentIdOf(session, name);
    if (id.empty() || !session.components_held_elsewhere.count(id)) continue;
    // With its action set to unknown, nothing is done to the component's files and values, and its
    // name in released_components keeps it off the product's records.
    state.action = kStateUnknown;
    session.released_components.insert(name);
    session.Log().EngineLine(session.Side(), u"Component " + name + u" (" + id +
                                                 u") stays in place: another product, or the machine, still uses it.");
  }
}

std::vector<std::u16string> PermanentComponentIds(const Session& session,
                                                  const std::vector<std::u16string>& installed_components) {
  std::vector<std::u16string> ids;
  if (!session.Pkg().HasTable("Component")) return ids;
  for (const std::u16string& component : installed_components) {
    const auto row =
        session.Pkg().SelectOne("SELECT `ComponentId`, `Attributes` FROM `Component` WHERE `Component` = ?", component);
    // A component with no row, or without the permanent bit in Attributes, is skipped; the
    // returned ids follow the order of installed_components.
    if (!row || !(row->Integer(2) & kComponentPermanent)) continue;
    if (std::u16string id = registry::NormalizedComponentId(row->Text(1)); !id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace winhost::engine
