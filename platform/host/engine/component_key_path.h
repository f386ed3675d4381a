// The key path of a component: what marks it present on the machine, as
// the product's registration records it.
#pragma once

#include <string>
#include <string_view>

namespace winhost::engine {

class Session;

/// The full path of the component's key file; for a registry key path
/// "NN:\Key\Name", NN the root (00 classes, 01 current user, 02 local
/// machine, 03 users; 20 more in the 64-bit view); for none, its folder
/// with a separator.  Uses the folders costing resolved.
std::u16string ComponentKeyPath(const Session& session, std::u16string_view component);

}  // namespace winhost::engine
