// FindRelatedProducts and RemoveExistingProducts: the installed products of
// the same upgrade family (the Upgrade table) found and, for a major
// upgrade, removed through their cached packages.
#pragma once

#include "win/types.h"

namespace winhost::engine {

class Session;

win::UINT FindRelatedProductsAction(Session& session);
win::UINT RemoveExistingProductsAction(Session& session);

}  // namespace winhost::engine
