// The actions that record what an installed product consists of beside
// its registration: its components (ProcessComponents), its features
// (PublishFeatures, UnpublishFeatures), its user (RegisterUser), and the
// removal of the registration (UnpublishProduct).
#pragma once

#include <optional>
#include <string>

#include "registry/products.h"
#include "win/types.h"

namespace winhost::engine {

class Session;

/// The parts of a registration these actions write.
enum RecordPart : unsigned {
  kRecordComponents = 1,
  kRecordFeatures = 2,
  kRecordUser = 4,
};

/// The account the installation registers its product for: none for a
/// per-machine installation (ALLUSERS=1), else the current user.
std::u16string RegistrationUser(const Session& session);
/// The same from the value of ALLUSERS.
std::u16string RegistrationUser(std::u16string_view all_users);

/// REMOVE=ALL: the installation takes the whole product away.
bool RemovesProduct(const Session& session);

/// The product as registered in the installation's scope, if it is.
std::optional<registry::Product> InstalledRegistration(const Session& session);

win::UINT ProcessComponentsAction(Session& session);
win::UINT RegisterUserAction(Session& session);
win::UINT PublishFeaturesAction(Session& session);
win::UINT UnpublishFeaturesAction(Session& session);
/// On removal (REMOVE=ALL) the product's registration goes, as
/// RegisterProduct takes it away; otherwise nothing.
win::UINT UnpublishProductAction(Session& session);

/// Writes the records decided before the product was registered, once it
/// is (InstallFinalize); nothing when none wait or it never was.
win::UINT WritePendingRecords(Session& session);

}  // namespace winhost::engine
