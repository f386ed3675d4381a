// The actions that enter an installed product in the machine's product
// registry (registry/products.h).
#pragma once

#include "win/types.h"

namespace winhost::engine {

class Session;

/// RegisterProduct and PublishProduct: registers the product (code, package
/// code, version, name, scope, source list) and caches its package under
/// the Installer folder, both undone when the installation rolls back.
/// Nothing on removal (REMOVE=ALL).
win::UINT RegisterProductAction(Session& session);

}  // namespace winhost::engine
