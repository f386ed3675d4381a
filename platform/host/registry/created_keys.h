// The registry keys that installations created, kept apart from the hives
// in WINHOST_ROOT/installer/created-keys, so that a removal can take away a
// key it emptied without touching keys that were there before.  Keys are
// remembered in their stored form (registry/keys.h `StoredKey`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registry/keys.h"
#include "win/types.h"

namespace winhost::registry {

/// The host path of the file, for callers that must be able to put it back
/// as it was (an installation's rollback).
std::string CreatedKeysFilePath();

/// Remembers that an installation created these keys of `root`.
win::UINT RememberCreatedKeys(Root root, const std::vector<std::u16string>& stored_keys);
/// Forgets a key and every key below it.
win::UINT ForgetCreatedKey(Root root, std::u16string_view stored_key);
/// Whether an installation created the key (names compared without case).
bool WasCreatedByInstallation(Root root, std::u16string_view stored_key);

}  // namespace winhost::registry
