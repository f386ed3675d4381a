// The product registry: products as sections of a state file.
#include "registry/products.h"

#include <algorithm>

#include "common/text.h"
#include "machine/profile.h"
#include "registry/state_file.h"
#include "win/errors.h"

namespace winhost::registry {
namespace {

constexpr std::string_view kSection = "product";
// Entry names starting with '*' hold the state, sources, features and components. Every other
// entry name is read back as a property.
constexpr std::string_view kStateEntry = "*state";
constexpr std::string_view kSourceEntry = "*source";
// "<state>\t<feature>" and "<id>\t<guid>\t<key path>": entries a registry
// written before they existed simply does not have.
constexpr std::string_view kFeatureEntry = "*feature";
constexpr std::string_view kComponentEntry = "*component";

// A new StateFile is built per operation, and locking happens inside each Read or Update.
StateFile ProductsFile() { return StateFile(ProductsFilePath()); }

// Product codes compare without regard to case.
bool SameCode(std::u16string_view a, std::u16string_view b) { return common::EqualsNoCase(a, b); }

Section ToSection(const Product& product) {
  Section section;
  // The header has three fields: "product", the code and the user (empty per machine). FromSection
  // requires exactly these three.
  section.header = {std::string(kSection), common::ToUtf8(product.product_code), common::ToUtf8(product.user)};
  // The state comes first, then properties in the map's sorted order, then sources, features and
  // components in list order. Keeping that order preserves the order in which sources are
  // searched.
  section.entries.emplace_back(std::string(kStateEntry), std::to_string(product.state));
  for (const auto& [name, value] : product.properties)
    section.entries.emplace_back(common::ToUtf8(name), common::ToUtf8(value));
  for (const auto& source : product.sources) section.entries.emplace_back(std::string(kSourceEntry), common::ToUtf8(source));
  for (const FeatureRecord& feature : product.features)
    section.entries.emplace_back(std::string(kFeatureEntry),
                                 std::to_string(feature.state) + "\t" + common::ToUtf8(feature.name));
  for (const ComponentRecord& component : product.components)
    section.entries.emplace_back(std::string(kComponentEntry), common::ToUtf8(component.id) + "\t" +
                                                                   common::ToUtf8(component.guid) + "\t" +
                                                                   common::ToUtf8(component.key_path));
  return section;
}

// The value cut at its first `count - 1` tabs; the last field keeps the rest.
std::vector<std::u16string> Fields(const std::string& value, std::size_t count) {
  // For "3\tMain" with count 2 this gives {"3", "Main"}. For "C\t{G}\ta\tb" with count 3 it gives
  // {"C", "{G}", "a\tb"}. Fewer tabs give fewer fields, which both callers reject.
  std::vector<std::u16string> fields;
  std::size_t start = 0;
  while (fields.size() + 1 < count) {
    const std::size_t tab = value.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(common::FromUtf8(value.substr(start, tab - start)));
    start = tab + 1;
  }
  fields.push_back(common::FromUtf8(value.substr(start)));
  return fields;
}

void AddFeature(Product& product, const std::string& value) {
  const auto fields = Fields(value, 2);
  // An entry that is not one of ours is ignored rather than guessed at.
  if (fields.size() != 2 || fields[1].empty() || (fields[0] != u"2" && fields[0] != u"3")) return;
  // Only state text "2" or "3" gets here and becomes INSTALLSTATE_ABSENT or INSTALLSTATE_LOCAL.
  product.features.push_back({fields[1], fields[0] == u"2" ? 2 : 3});
}

void AddComponent(Product& product, const std::string& value) {
  const auto fields = Fields(value, 3);
  // A component needs an id; its guid and key path may be empty.
  if (fields.size() != 3 || fields[0].empty()) return;
  product.components.push_back({fields[0], fields[1], fields[2]});
}

std::optional<Product> FromSection(const Section& section) {
  // A section with any other header, such as a permanent component's two-field one, is not a
  // product.
  if (section.header.size() != 3 || section.header[0] != kSection) return std::nullopt;
  Product product;
  product.product_code = common::FromUtf8(section.header[1]);
  product.user = common::FromUtf8(section.header[2]);
  for (const auto& [name, value] : section.entries) {
    // Any state text other than "1" or "3" reads as 5, the default.
    if (name == kStateEntry)
      product.state = value == "1" ? 1 : value == "3" ? 3 : 5;
    else if (name == kSourceEntry)
      product.sources.push_back(common::FromUtf8(value));
    else if (name == kFeatureEntry)
      AddFeature(product, value);
    else if (name == kComponentEntry)
      AddComponent(product, value);
    else
      product.properties[common::FromUtf8(name)] = common::FromUtf8(value);
  }
  return product;
}

bool Matches(const Product& product, std::u16string_view code, std::u16string_view user) {
  // The code compares without case but the user compares exactly, so an account name that differs
  // in case counts as another user.
  return SameCode(product.product_code, code) && product.user == user;
}

// What an earlier registration recorded beside the product itself.
void CarryOver(const Product& earlier, Product& stored) {
  // Feature and component lists carry over only as a whole. A new registration with even one
  // record keeps its own list.
  if (stored.features.empty()) stored.features = earlier.features;
  if (stored.components.empty()) stored.components = earlier.components;
  // Owner and company carry over only when the new registration has no entry for them at all and
  // the earlier value is not empty.
  for (const std::u16string_view name : {product_property::kRegOwner, product_property::kRegCompany})
    if (!stored.properties.count(std::u16string(name)) && !earlier.Property(name).empty())
      stored.SetProperty(name, earlier.Property(name));
  // A maintenance run adds where its package came from; the sources that
  // were registered before (a copy kept for repairs) stay.
  for (const std::u16string& source : earlier.sources)
    if (std::find(stored.sources.begin(), stored.sources.end(), source) == stored.sources.end())
      stored.sources.push_back(source);
}

}  // namespace

std::u16string Product::Property(std::u16string_view name) const {
  const auto found = properties.find(std::u16string(name));
  // A missing property reads as empty, the same as one stored empty.
  return found == properties.end() ? std::u16string() : found->second;
}

void Product::SetProperty(std::u16string_view name, std::u16string value) { properties[std::u16string(name)] = std::move(value); }

std::u16string CurrentUser() { return common::FromUtf8(UserName()); }

bool IsProductCode(std::u16string_view text) {
  // Exactly 38 characters: braces at 0 and 37, dashes at 9, 14, 19 and 24, and hex digits of
  // either case everywhere else.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char16_t c = text[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (dash ? c != u'-' : !hex) return false;
  }
  return true;
}

win::UINT RegisterProduct(const Product& product) {
  // The code is checked before the file is locked or read; the user is not checked.
  if (!IsProductCode(product.product_code)) return win::ERROR_INVALID_PARAMETER;
  return ProductsFile().Update([&](std::vector<Section>& sections) {
    Product stored = product;
    // The code is stored in upper case so the file holds a single spelling; matching ignores case
    // anyway.
    stored.product_code = common::ToUpper(product.product_code);
    // Every section for this code and user is removed, with each one's records carried into the
    // new registration. The new section is then appended at the end of the file.
    std::erase_if(sections, [&](const Section& s) {
      const auto existing = FromSection(s);
      if (!existing || !Matches(*existing, stored.product_code, stored.user)) return false;
      CarryOver(*existing, stored);
      return true;
    });
    sections.push_back(ToSection(stored));
    return win::ERROR_SUCCESS;
  });
}

win::UINT UnregisterProduct(std::u16string_view product_code, std::u16string_view user) {
  return ProductsFile().Update([&](std::vector<Section>& sections) {
    // The code is not validated here. When nothing matched, the non-success result makes Update
    // leave the file as it was.
    const auto before = sections.size();
    std::erase_if(sections, [&](const Section& s) {
      const auto existing = FromSection(s);
      return existing && Matches(*existing, product_code, user);
    });
    return sections.size() == before ? win::ERROR_UNKNOWN_PRODUCT : win::ERROR_SUCCESS;
  });
}

std::string ProductsFilePath() { return MachineRoot() + "/installer/products"; }

// Read's result is passed on, but the list is filled from whatever sections came back, which is
// none after a lock failure or a corrupt file. Sections that are not products are skipped.
win::UINT ReadProducts(std::vector<Product>* products) {
  std::vector<Section> sections;
  const win::UINT result = ProductsFile().Read(&sections);
  products->clear();
  for (const Section& section : sections)
    if (auto product = FromSection(section)) products->push_back(std::move(*product));
  return result;
}

std::optional<Product> FindVisibleProduct(std::u16string_view product_code) {
  std::vector<Product> products;
  ReadProducts(&products);
  const std::u16string me = CurrentUser();
  std::optional<Product> per_machine;
  // The current user's own registration ends the search at once. A per-machine one is kept in case
  // none follows, and the last such one wins. Other users' registrations are skipped.
  for (Product& product : products) {
    if (!SameCode(product.product_code, product_code)) continue;
    if (product.user == me) return std::move(product);
    if (product.user.empty()) per_machine = std::move(product);
  }
  return per_machine;
}

std::optional<Product> FindProduct(std::u16string_view product_code, std::u16string_view user) {
  std::vector<Product> products;
  ReadProducts(&products);
  for (Product& product : products)
    if (Matches(product, product_code, user)) return std::move(product);
  return std::nullopt;
}

bool InstalledForOtherUserOnly(std::u16string_view product_code) {
  // Once the visible lookup fails, any registration left with this code belongs to another user.
  // The file is then read a second time.
  if (FindVisibleProduct(product_code)) return false;
  std::vector<Product> products;
  ReadProducts(&products);
  for (const Product& product : products)
    if (SameCode(product.product_code, product_code)) return true;
  return false;
}

win::UINT UpdateProduct(std::u16string_view product_code, std::u16string_view user,
                        const std::function<win::UINT(Product&)>& change) {
  return ProductsFile().Update([&](std::vector<Section>& sections) {
    // Only the first matching section is changed, in place, so the file keeps its order.
    for (Section& section : sections) {
      auto product = FromSection(section);
      if (!product || !Matches(*product, product_code, user)) continue;
      // A failure from `change` is returned before the section is rewritten, and Update then
      // stores nothing.
      if (const win::UINT changed = change(*product); changed != win::ERROR_SUCCESS) return changed;
      section = ToSection(*product);
      return win::ERROR_SUCCESS;
    }
    return win::ERROR_UNKNOWN_PRODUCT;
  });
}

}  // namespace winhost::registry
