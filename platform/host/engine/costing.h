// Costing: CostInitialize and CostFinalize.  CostFinalize resolves every
// folder of the Directory table into a property of its name and decides the
// action states of features and components.
#pragma once

#include "win/types.h"

namespace winhost::engine {

class Session;

win::UINT CostInitialize(Session& session);
win::UINT CostFinalize(Session& session);

}  // namespace winhost::engine
