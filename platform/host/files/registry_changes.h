// Registry values written and removed as part of an install transaction:
// the value each change replaces is journaled first, so that a rollback (or
// the recovery after a crash) puts it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/transaction.h"
#include "registry/keys.h"

namespace winhost::files {

struct RegistryLocation {
  registry::Root root = registry::Root::LocalMachine;
  registry::View view = registry::View::Default;
  std::u16string key;
  std::u16string name;  ///< "" for the key's default value
};

/// Sets a value (creating its key), remembering what was there.
FileResult SetRegistryValue(InstallTransaction& transaction, const RegistryLocation& location,
                            const registry::Value& value);
/// Removes a value, remembering it; a missing value is no error.
FileResult RemoveRegistryValue(InstallTransaction& transaction, const RegistryLocation& location);

/// Makes the key of `location` exist (its name is not used).
FileResult CreateRegistryKey(InstallTransaction& transaction, const RegistryLocation& location);
/// Removes the key of `location` when no value is left in it or below it.
FileResult RemoveEmptyRegistryKey(InstallTransaction& transaction, const RegistryLocation& location);

/// The journal's text for a location and a value, and back (nullopt for
/// text this code did not write).
std::string EncodeLocation(const RegistryLocation& location);
std::optional<RegistryLocation> DecodeLocation(std::string_view text);
std::string EncodeValue(const registry::Value& value);
std::optional<registry::Value> DecodeValue(std::string_view text);

/// Undo steps for the registry's kinds of change.
FileResult RemoveCreatedRegistryKey(const Change& change);
FileResult RemoveAddedRegistryValue(const Change& change);
FileResult RestoreRegistryValue(const Change& change);
FileResult RecreateRegistryKey(const Change& change);

}  // namespace winhost::files
