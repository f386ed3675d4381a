// Components shared between products.  A component is one component by its
// ComponentId, whichever packages carry it: every registered product that
// has it installed is a client of it, and a component installed as
// permanent has the machine as a client for good.  A removal takes a
// component's files and values away only with its last client.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/feature_states.h"

namespace winhost::engine {

class Session;

/// Component attribute: the component stays on the machine for good.
constexpr int kComponentPermanent = 0x10;

/// The component's ComponentId as the registry keeps it
/// (registry/permanent_components.h); empty for none.
std::u16string ComponentIdOf(const Session& session, std::u16string_view component);

/// The ComponentIds held by clients other than this installation's product
/// in its scope: the components of every other registered product (from
/// its cached package when its registration predates component records),
/// and the permanent ones.
std::set<std::u16string> ComponentsHeldElsewhere(const Session& session);

/// Components of `components` that this installation would remove while
/// another client holds them (`session.components_held_elsewhere`) keep
/// their files and values: their action becomes none, and they go into
/// `session.released_components`.  The caller holds `states_lock`.
void KeepSharedComponents(Session& session, ItemStates& components);

/// The ComponentIds of the installed components that the package marks
/// permanent, for the registry to remember.
std::vector<std::u16string> PermanentComponentIds(const Session& session,
                                                  const std::vector<std::u16string>& installed_components);

}  // namespace winhost::engine
