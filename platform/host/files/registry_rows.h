// Rows of the Registry table as registry changes: the root by the
// installation's scope, the value's type by its prefix ("#" a number, "#x"
// bytes, "#%" an expandable string, "[~]" a list), and the key-only rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/registry_changes.h"
#include "files/reinstall_rules.h"

namespace winhost::files {

/// A Registry row after the installer has formatted its Key, Name and
/// Value.  `value_is_null` tells a null Value from an empty one.
struct RegistryRow {
  int root = 0;
  std::u16string key, name, value;
  bool value_is_null = false;
};

struct RegistryOperation {
  enum Kind {
    SetValue,      ///< write `value` at `location`
    CreateKey,     ///< a key-only row: make the key exist
    DeleteKeyOnRemoval,  ///< "-": nothing on install; the key goes on removal
  } kind = SetValue;
  RegistryLocation location;
  registry::Value value;
  bool delete_key_on_removal = false;  ///< "*" and "-" rows
};

/// The operation of a row; nullopt (with `error`) for a root this machine
/// has no hive for (HKEY_USERS) or a value that does not parse.
std::optional<RegistryOperation> OperationOf(const RegistryRow& row, bool per_machine, std::string* error);

/// Whether a reinstall in `mode` writes the operation again: m rewrites
/// what goes to the machine's hive, u what goes to the user's; rows of the
/// by-scope and classes roots count where the installation's scope put them.
bool ReinstallWritesValue(const RegistryOperation& operation, const ReinstallMode& mode);

/// A Registry value text as a typed value.
std::optional<registry::Value> ParseRegistryValue(std::u16string_view text);

}  // namespace winhost::files
