// AppSearch: sets each property of the AppSearch table to what its
// signature finds through the locator tables (RegLocator, DrLocator) and the
// Signature table's file description.
#pragma once

#include "win/types.h"

namespace winhost::engine {

class Session;

win::UINT AppSearch(Session& session);

}  // namespace winhost::engine
