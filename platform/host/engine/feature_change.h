// A feature's action changed after costing (MsiSetFeatureStateW from a
// custom action): the features and components that depend on it follow.
#pragma once

#include <string_view>

namespace winhost::engine {

class Session;

/// Carries the new action of `feature` over: going absent, its child
/// features go too; installed, its parents are installed with it.  Then each
/// component of the features changed is installed when one of its features
/// ends installed, and otherwise removed (or left out, if it was not there).
/// The caller holds the session's states_lock.
void CarryFeatureAction(Session& session, std::u16string_view feature);

}  // namespace winhost::engine
