// ProcessComponents, PublishFeatures, UnpublishFeatures, RegisterUser and
// UnpublishProduct: the product's components, features and user recorded
// in its registration under the installation's transaction, so that a
// rollback takes them back.  The execute sequence runs ProcessComponents
// and RegisterUser before RegisterProduct: what they decide then waits in
// the session until the product is registered.
#include "engine/action_publish.h"

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/action_register.h"
#include "engine/component_key_path.h"
#include "engine/session.h"
#include "engine/shared_components.h"
#include "files/transaction.h"
#include "registry/permanent_components.h"
#include "win/errors.h"

namespace winhost::engine {
namespace {

namespace property = registry::product_property;

// What the parts to write hold, read from the session before the registry
// is locked.
struct Records {
  std::vector<registry::ComponentRecord> components;
  std::vector<registry::FeatureRecord> features;
  std::vector<std::u16string> permanent;  ///< ComponentIds the machine is to hold for good
  std::u16string owner;
  std::u16string company;
};

// The components the product has once this installation is done.  One
// without a ComponentId is not registered, and so not recorded.
std::vector<registry::ComponentRecord> InstalledComponents(const Session& session) {
  std::vector<std::u16string> names;
  {
    std::lock_guard guard(session.states_lock);
    for (const auto& [name, state] : session.components)
      if (state.Outcome() == kStateLocal && !session.released_components.count(name)) names.push_back(name);
  }
  std::vector<registry::ComponentRecord> records;
  for (const std::u16string& name : names)
    if (std::u16string guid = ComponentIdOf(session, name); !guid.empty())
      records.push_back({name, std::move(guid), ComponentKeyPath(session, name)});
  return records;
}

std::vector<registry::FeatureRecord> FeatureOutcomes(const Session& session) {
  std::vector<registry::FeatureRecord> records;
  std::lock_guard guard(session.states_lock);
  for (const auto& [name, state] : session.features)
    records.push_back({name, state.Outcome() == kStateLocal ? kStateLocal : kStateAbsent});
  return records;
}

Records Collect(const Session& session, unsigned parts) {
  Records records;
  if (parts & kRecordComponents) {
    records.components = InstalledComponents(session);
    std::vector<std::u16string> names;
    for (const registry::ComponentRecord& component : records.components) names.push_back(component.id);
    records.permanent = PermanentComponentIds(session, names);
  }
  if ((parts & kRecordFeatures) && !RemovesProduct(session)) records.features = FeatureOutcomes(session);
  records.owner = session.Property(u"USERNAME");
  records.company = session.Property(u"COMPANYNAME");
  return records;
}

// A later installation that does not name the user (a feature added, a
// repair) keeps the name recorded before.
void SetUnlessEmpty(registry::Product& product, std::u16string_view name, const std::u16string& value) {
  if (!value.empty()) product.SetProperty(name, value);
}

void Apply(const Records& records, unsigned parts, registry::Product& product) {
  if (parts & kRecordComponents) product.components = records.components;
  if (parts & kRecordFeatures) product.features = records.features;
  if (parts & kRecordUser) {
    SetUnlessEmpty(product, property::kRegOwner, records.owner);
    SetUnlessEmpty(product, property::kRegCompany, records.company);
  }
}

std::u16string PartNames(unsigned parts) {
  std::u16string names;
  for (const auto& [bit, name] : {std::pair{kRecordComponents, u"components"}, std::pair{kRecordFeatures, u"features"},
                                  std::pair{kRecordUser, u"user"}})
    if (parts & bit) names += (names.empty() ? u"" : u", ") + std::u16string(name);
  return names;
}

win::UINT Fail(Session& session, const std::u16string& message) {
  session.Log().Line(message);
  return win::ERROR_INSTALL_FAILURE;
}

win::UINT Record(Session& session, unsigned parts) {
  session.pending_records |= parts;
  return WritePendingRecords(session);
}

}  // namespace

std::u16string RegistrationUser(std::u16string_view all_users) {
  return all_users == u"1" ? std::u16string() : registry::CurrentUser();
}

std::u16string RegistrationUser(const Session& session) { return RegistrationUser(session.Property(u"ALLUSERS")); }

bool RemovesProduct(const Session& session) { return common::EqualsNoCase(session.Property(u"REMOVE"), u"ALL"); }

std::optional<registry::Product> InstalledRegistration(const Session& session) {
  const std::u16string code = session.Property(u"ProductCode");
  if (!registry::IsProductCode(code)) return std::nullopt;
  return registry::FindProduct(code, RegistrationUser(session));
}

win::UINT WritePendingRecords(Session& session) {
  const unsigned parts = session.pending_records;
  if (parts == 0) return win::ERROR_SUCCESS;
  const auto product = InstalledRegistration(session);
  if (!product) {
    session.Log().EngineLine(session.Side(), u"The product is not registered (yet): its " + PartNames(parts) +
                                                 u" are recorded once it is.");
    return win::ERROR_SUCCESS;
  }
  const Records records = Collect(session, parts);
  std::string error;
  files::InstallTransaction* transaction = ChangesOf(session, &error);
  if (!transaction) return Fail(session, common::FromUtf8(error));
  if (const files::FileResult kept = transaction->PreserveFile(registry::ProductsFilePath()); !kept)
    return Fail(session, common::FromUtf8(kept.message));
  const win::UINT result = registry::UpdateProduct(product->product_code, product->user, [&](registry::Product& stored) {
    Apply(records, parts, stored);
    return win::ERROR_SUCCESS;
  });
  const win::UINT held = result == win::ERROR_SUCCESS ? registry::RememberPermanentComponents(records.permanent) : result;
  if (held != win::ERROR_SUCCESS)
    return Fail(session, u"The product's " + PartNames(parts) + u" could not be recorded (error " +
                             common::ToDecimal(held) + u").");
  session.pending_records = 0;
  session.Log().EngineLine(session.Side(), u"Product " + product->product_code + u": " + PartNames(parts) + u" recorded.");
  return win::ERROR_SUCCESS;
}

win::UINT ProcessComponentsAction(Session& session) { return Record(session, kRecordComponents); }
win::UINT PublishFeaturesAction(Session& session) { return Record(session, kRecordFeatures); }

// On removal the records go with the product's registration; RegisterUser
// then has nothing to add.
win::UINT RegisterUserAction(Session& session) {
  if (RemovesProduct(session)) return win::ERROR_SUCCESS;
  return Record(session, kRecordUser);
}

// Features going absent are recorded so; on removal of the product, none
// is left.
win::UINT UnpublishFeaturesAction(Session& session) { return Record(session, kRecordFeatures); }

win::UINT UnpublishProductAction(Session& session) {
  if (!RemovesProduct(session)) return win::ERROR_SUCCESS;
  return RegisterProductAction(session);
}

}  // namespace winhost::engine
