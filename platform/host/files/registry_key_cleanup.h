// The keys an installation creates for its registry values are remembered
// (registry/created_keys.h), so that removing the last value of such a key
// takes the key away again, with each parent it created that is left
// empty.  Keys that were there before, or that still hold a value or a
// subkey, stay.  Both steps run under the install transaction.
#pragma once

#include <string>

#include "files/registry_changes.h"
#include "files/transaction.h"

namespace winhost::files {

/// Remembers the keys from `outermost` (the first key missing on the way
/// down) to the key of `location`, all of which the write about to happen
/// creates.
FileResult RememberCreatedKeys(InstallTransaction& transaction, const RegistryLocation& location,
                               const std::u16string& outermost);

/// Removes the key of `location` and then its parents, each while it is a
/// key an installation created and holds neither values nor subkeys.  The
/// hive's top keys and Software\Classes and Software\WOW6432Node always
/// stay.
FileResult RemoveEmptiedCreatedKeys(InstallTransaction& transaction, const RegistryLocation& location);

/// After the key of `location` was removed whole: forgets it and removes
/// its parents like RemoveEmptiedCreatedKeys.
FileResult RemoveEmptiedParentKeys(InstallTransaction& transaction, const RegistryLocation& location);

}  // namespace winhost::files
