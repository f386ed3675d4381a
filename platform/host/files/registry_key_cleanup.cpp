// Created registry keys remembered on install, emptied ones removed on
// removal.
#include "files/registry_key_cleanup.h"

#include "common/text.h"
#include "registry/created_keys.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

// Keys every machine has, whoever created them here.
bool IsMachineKey(std::u16string_view stored) {
  // A stored path with no backslash is a top key of the hive, so it always counts as a machine key
  // and is never removed. The list adds the shared class and 32-bit roots, compared without case.
  if (stored.find(u'\\') == std::u16string_view::npos) return true;
  for (const std::u16string_view key :
       {u"Software\\Classes", u"Software\\WOW6432Node", u"Software\\WOW6432Node\\Classes"})
    if (common::EqualsNoCase(stored, key)) return true;
  return false;
}

// For example, "Software\\Vendor\\App" gives "Software\\Vendor". A name with no backslash gives
// the empty string, which IsMachineKey treats as a top key, so the climb in RemoveFrom stops
// there.
std::u16string ParentOf(std::u16string_view stored) {
  const std::size_t cut = stored.rfind(u'\\');
  return cut == std::u16string_view::npos ? std::u16string() : std::u16string(stored.substr(0, cut));
}

// Builds a failed result whose message ends with the numeric code, so the log shows both the step
// and the error.
FileResult Failure(win::UINT code, const std::string& what) {
  FileResult result;
  result.code = code;
  result.message = what + " (error " + std::to_string(code) + ")";
  return result;
}

// A key qualifies only when it is not a machine key, still exists, has neither values nor subkeys,
// and is listed as created by an installation. The name check runs first and the list lookup runs
// last.
bool IsEmptyCreatedKey(registry::Root root, const std::u16string& stored) {
  // Stored names already carry their view: read them as they are.
  constexpr registry::View kAsStored = registry::View::Bits64;
  return !IsMachineKey(stored) && registry::KeyExists(root, stored, kAsStored) &&
         registry::ValueNames(root, stored, kAsStored).empty() && registry::SubKeys(root, stored, kAsStored).empty() &&
         registry::WasCreatedByInstallation(root, stored);
}

// The removal is journaled before the delete so that a rollback can recreate the key. A key
// already gone (ERROR_FILE_NOT_FOUND) still counts as removed and is dropped from the list. The
// caller preserves the created-keys file first.
FileResult RemoveKey(InstallTransaction& transaction, registry::Root root, const std::u16string& stored) {
  RegistryLocation key{root, registry::View::Bits64, stored, {}};
  FileResult result = transaction.Record({ChangeKind::RegistryKeyRemoved, EncodeLocation(key), {}});
  if (!result) return result;
  const win::UINT deleted = registry::DeleteKey(root, stored, registry::View::Bits64);
  if (deleted && deleted != win::ERROR_FILE_NOT_FOUND)
    return Failure(deleted, "Cannot remove the emptied registry key '" + common::ToUtf8(stored) + "'");
  const win::UINT forgotten = registry::ForgetCreatedKey(root, stored);
  return forgotten ? Failure(forgotten, "Cannot update " + registry::CreatedKeysFilePath()) : FileResult::Ok();
}

}  // namespace

// Collects every prefix from `outermost` downward. For key "A\\B\\C\\D" with outermost "A\\B\\C",
// it skips "A" and "A\\B", then keeps "A\\B\\C" and "A\\B\\C\\D". Once one prefix matches, all
// deeper ones are kept. If `outermost` never matches, nothing is remembered. Empty parts from
// doubled backslashes are skipped.
FileResult RememberCreatedKeys(InstallTransaction& transaction, const RegistryLocation& location,
                               const std::u16string& outermost) {
  std::vector<std::u16string> created;
  std::u16string prefix;
  for (const std::u16string& part : common::Split(location.key, u'\\')) {
    if (part.empty()) continue;
    prefix += (prefix.empty() ? u"" : u"\\") + part;
    if (created.empty() && !common::EqualsNoCase(prefix, outermost)) continue;
    created.push_back(registry::StoredKey(location.root, prefix, location.view));
  }
  // The list file is preserved in the transaction before it changes, so a rollback brings the list
  // back together with the registry.
  if (FileResult kept = transaction.PreserveFile(registry::CreatedKeysFilePath()); !kept) return kept;
  const win::UINT code = registry::RememberCreatedKeys(location.root, created);
  return code ? Failure(code, "Cannot update " + registry::CreatedKeysFilePath()) : FileResult::Ok();
}

namespace {

// Climbs toward the hive's top, removing each key while it qualifies. The first key that fails the
// test ends the climb. A failure returns at once; the removals already made stay journaled for the
// transaction to undo.
FileResult RemoveFrom(InstallTransaction& transaction, registry::Root root, std::u16string stored) {
  for (; IsEmptyCreatedKey(root, stored); stored = ParentOf(stored)) {
    if (FileResult kept = transaction.PreserveFile(registry::CreatedKeysFilePath()); !kept) return kept;
    if (FileResult removed = RemoveKey(transaction, root, stored); !removed) return removed;
  }
  return FileResult::Ok();
}

}  // namespace

// Starts at the location's own key, in its stored form for the view, so an emptied key goes
// together with its emptied created parents.
FileResult RemoveEmptiedCreatedKeys(InstallTransaction& transaction, const RegistryLocation& location) {
  return RemoveFrom(transaction, location.root, registry::StoredKey(location.root, location.key, location.view));
}

FileResult RemoveEmptiedParentKeys(InstallTransaction& transaction, const RegistryLocation& location) {
  const std::u16string stored = registry::StoredKey(location.root, location.key, location.view);
  // The key itself is already gone, so only its list entry is dropped, after preserving the file.
  // The climb then starts at the parent.
  if (registry::WasCreatedByInstallation(location.root, stored)) {
    if (FileResult kept = transaction.PreserveFile(registry::CreatedKeysFilePath()); !kept) return kept;
    if (const win::UINT code = registry::ForgetCreatedKey(location.root, stored))
      return Failure(code, "Cannot update " + registry::CreatedKeysFilePath());
  }
  return RemoveFrom(transaction, location.root, ParentOf(stored));
}

}  // namespace winhost::files
