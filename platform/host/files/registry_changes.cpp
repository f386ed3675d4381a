// Registry values under the install transaction, and their undo steps.
#include "files/registry_changes.h"

#include <charconv>
#include <vector>

#include "common/text.h"
#include "files/registry_key_cleanup.h"
#include "win/errors.h"

namespace winhost::files {
namespace {

// Separates the parts of the location and value texts stored in journal fields. The journal
// escapes only tabs, newlines and backslashes, so this character passes through unchanged.
constexpr char kField = '\x1f';  // never part of a key or value name

// Pairs a registry root with the name written for it in the journal.
struct RootName {
  registry::Root root;
  std::string_view name;
};
// Only these two roots can be encoded. For any other root, EncodeLocation leaves the root part
// empty and DecodeLocation then refuses it.
const RootName kRoots[] = {{registry::Root::LocalMachine, "HKLM"}, {registry::Root::CurrentUser, "HKCU"}};

// Pairs a registry view with the name written for it in the journal.
struct ViewName {
  registry::View view;
  std::string_view name;
};
// An unlisted view writes no view part at all, leaving three parts, which DecodeLocation refuses.
const ViewName kViews[] = {
    {registry::View::Default, "default"}, {registry::View::Bits32, "32"}, {registry::View::Bits64, "64"}};

// Always returns at least one field; a trailing separator adds an empty last field.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(kField, start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

// Two lowercase digits per byte, high half first: {0x0a, 0xff} gives "0aff".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Odd-length text is refused. An empty text gives an empty vector, which is valid.
std::optional<std::vector<std::uint8_t>> Unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  // Each pair must parse completely as hexadecimal, so a pair such as "g1" or "1 " fails.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16).ptr != text.data() + 2 * i + 2)
      return std::nullopt;
  return bytes;
}

// Low byte first: u"A" gives {0x41, 0x00}, which Hex writes as "4100".
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// An odd trailing byte is dropped.
std::u16string Utf16Text(const std::vector<std::uint8_t>& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  return text;
}

// The message names the location as key\name and repeats the numeric code that also goes into
// `code`.
FileResult RegistryFailure(win::UINT code, const std::string& what, const RegistryLocation& location) {
  FileResult result;
  result.code = code;
  result.message = what + " '" + common::ToUtf8(location.key) + "\\" + common::ToUtf8(location.name) +
                   "' (error " + std::to_string(code) + ")";
  return result;
}

// The outermost key that SetValue would have to create, if any.
std::optional<std::u16string> FirstMissingKey(const RegistryLocation& location) {
  // Walks the key from its top part down. Empty parts are skipped, so leading, doubled or trailing
  // backslashes do not matter. For "Software\A\B", where Software exists but Software\A does not,
  // the result is "Software\A".
  std::u16string prefix;
  for (const std::u16string& part : common::Split(location.key, u'\\')) {
    if (part.empty()) continue;
    prefix += (prefix.empty() ? u"" : u"\\") + part;
    if (!registry::KeyExists(location.root, prefix, location.view)) return prefix;
  }
  return std::nullopt;
}

// Checks every depth recursively, so a tree made only of empty keys counts as having no values.
bool TreeHasValues(registry::Root root, const std::u16string& key, registry::View view) {
  if (!registry::ValueNames(root, key, view).empty()) return true;
  for (const std::u16string& sub : registry::SubKeys(root, key, view))
    if (TreeHasValues(root, key + u"\\" + sub, view)) return true;
  return false;
}

// Registry changes keep their encoded location in the change's path field.
std::optional<RegistryLocation> LocationOf(const Change& change) { return DecodeLocation(change.path); }

// Used when a registry change read back from the journal cannot be decoded.
FileResult Unreadable(const Change& change) {
  FileResult result;
  result.code = win::ERROR_INVALID_DATA;
  result.message = "Unreadable registry change in the installation journal: " + change.path;
  return result;
}

}  // namespace

// Writes four parts: root, view, key and name. HKLM, the 64-bit view, key Software\A and name Ver
// encode as HKLM<kField>64<kField>Software\A<kField>Ver. For a key-only location the name part is
// empty.
std::string EncodeLocation(const RegistryLocation& location) {
  std::string text;
  for (const RootName& row : kRoots)
    if (row.root == location.root) text = row.name;
  for (const ViewName& row : kViews)
    if (row.view == location.view) (text += kField) += row.name;
  return text + kField + common::ToUtf8(location.key) + kField + common::ToUtf8(location.name);
}

// The root and view must match a table name exactly, and the key must not be empty; an empty name
// is allowed for key-only changes.
std::optional<RegistryLocation> DecodeLocation(std::string_view text) {
  const auto fields = Fields(text);
  if (fields.size() != 4 || fields[2].empty()) return std::nullopt;
  RegistryLocation location;
  bool root_known = false, view_known = false;
  for (const RootName& row : kRoots)
    if (row.name == fields[0]) location.root = row.root, root_known = true;
  for (const ViewName& row : kViews)
    if (row.name == fields[1]) location.view = row.view, view_known = true;
  if (!root_known || !view_known) return std::nullopt;
  location.key = common::FromUtf8(fields[2]);
  location.name = common::FromUtf8(fields[3]);
  return location;
}

// Writes every member regardless of the value's type, so decoding gives back the whole struct. Hex
// keeps the separator out of the text and byte data.
std::string EncodeValue(const registry::Value& value) {
  return std::to_string(value.type) + kField + std::to_string(value.number) + kField + Hex(Utf16Bytes(value.text)) +
         kField + Hex(value.bytes);
}

// Expects the four parts EncodeValue writes: type, number, and the hex forms of text and bytes.
std::optional<registry::Value> DecodeValue(std::string_view text) {
  const auto fields = Fields(text);
  if (fields.size() != 4) return std::nullopt;
  registry::Value value;
  // The empty check is needed because from_chars on an empty field fails with ptr equal to the
  // field's end, which alone would pass.
  auto number = [](std::string_view field, auto& out) {
    return std::from_chars(field.data(), field.data() + field.size(), out).ptr == field.data() + field.size() &&
           !field.empty();
  };
  auto chars = Unhex(fields[2]);
  auto bytes = Unhex(fields[3]);
  // Empty hex fields are valid and give empty text or bytes.
  if (!number(fields[0], value.type) || !number(fields[1], value.number) || !chars || !bytes) return std::nullopt;
  value.text = Utf16Text(*chars);
  value.bytes = std::move(*bytes);
  return value;
}

// Journals the outermost key that writing at `location` will create.
FileResult RecordCreatedKey(InstallTransaction& transaction, const RegistryLocation& location) {
  // The key is recorded with its name cleared, so the journal line reads as a key-only location.
  const auto created = FirstMissingKey(location);
  if (!created) return FileResult::Ok();
  RegistryLocation key = location;
  key.key = *created;
  key.name.clear();
  // The journal line is written before any key exists. If the process dies in between, undo finds
  // no key and RemoveCreatedRegistryKey returns success.
  if (FileResult result = transaction.Record({ChangeKind::RegistryKeyCreated, EncodeLocation(key), {}}); !result)
    return result;
  return RememberCreatedKeys(transaction, location, *created);
}

// Journals the outermost key it will create before creating the key.
FileResult CreateRegistryKey(InstallTransaction& transaction, const RegistryLocation& location) {
  FileResult result = RecordCreatedKey(transaction, location);
  if (!result) return result;
  const win::UINT code = registry::CreateKey(location.root, location.key, location.view);
  return code ? RegistryFailure(code, "Cannot create the registry key", location) : FileResult::Ok();
}

// A key that is absent, or that still holds a value anywhere in its tree, is left in place and the
// call still succeeds.
FileResult RemoveEmptyRegistryKey(InstallTransaction& transaction, const RegistryLocation& location) {
  if (!registry::KeyExists(location.root, location.key, location.view) ||
      TreeHasValues(location.root, location.key, location.view))
    return FileResult::Ok();
  RegistryLocation key = location;
  key.name.clear();
  FileResult result = transaction.Record({ChangeKind::RegistryKeyRemoved, EncodeLocation(key), {}});
  if (!result) return result;
  // ERROR_FILE_NOT_FOUND means the key is already gone and counts as success.
  const win::UINT code = registry::DeleteKey(location.root, location.key, location.view);
  if (code && code != win::ERROR_FILE_NOT_FOUND) return RegistryFailure(code, "Cannot remove the registry key", location);
  // Parent keys are handled only after this key has been deleted.
  return RemoveEmptiedParentKeys(transaction, location);
}

// Undoes RegistryKeyRemoved. Only the key is recreated, since keys are removed only when their
// tree holds no values.
FileResult RecreateRegistryKey(const Change& change) {
  const auto location = LocationOf(change);
  if (!location) return Unreadable(change);
  const win::UINT code = registry::CreateKey(location->root, location->key, location->view);
  return code ? RegistryFailure(code, "Cannot restore the registry key", *location) : FileResult::Ok();
}

// The order is: journal any key creation, then the old value or its absence, then write. Each
// journal line comes before the registry change it describes, so an interrupted run can still be
// undone.
FileResult SetRegistryValue(InstallTransaction& transaction, const RegistryLocation& location,
                            const registry::Value& value) {
  const std::string where = EncodeLocation(location);
  FileResult result = RecordCreatedKey(transaction, location);
  if (!result) return result;
  registry::Value old;
  // Any nonzero code from GetValue counts as "no value", and the value is journaled as added.
  const bool existed = registry::GetValue(location.root, location.key, location.name, &old, location.view) == 0;
  result = existed ? transaction.Record({ChangeKind::RegistryValueSaved, where, EncodeValue(old)})
                   : transaction.Record({ChangeKind::RegistryValueAdded, where, {}});
  if (!result) return result;
  const win::UINT code = registry::SetValue(location.root, location.key, location.name, value, location.view);
  return code ? RegistryFailure(code, "Cannot write the registry value", location) : FileResult::Ok();
}

// A value that cannot be read is taken as absent: nothing is journaled and the call succeeds.
FileResult RemoveRegistryValue(InstallTransaction& transaction, const RegistryLocation& location) {
  registry::Value old;
  if (registry::GetValue(location.root, location.key, location.name, &old, location.view) != 0)
    return FileResult::Ok();
  // The old value is saved first so that undo can write it back.
  FileResult result = transaction.Record({ChangeKind::RegistryValueSaved, EncodeLocation(location), EncodeValue(old)});
  if (!result) return result;
  const win::UINT code = registry::DeleteValue(location.root, location.key, location.name, location.view);
  if (code && code != win::ERROR_FILE_NOT_FOUND) return RegistryFailure(code, "Cannot remove the registry value", location);
  // Runs only after the value is gone, so that the keys can be found empty.
  return RemoveEmptiedCreatedKeys(transaction, location);
}

// Undoes RegistryKeyCreated. A missing key, or one already deleted during the call, counts as
// done.
FileResult RemoveCreatedRegistryKey(const Change& change) {
  const auto location = LocationOf(change);
  if (!location) return Unreadable(change);
  // A key that someone has put values in since is not ours to take away.
  if (!registry::KeyExists(location->root, location->key, location->view) ||
      TreeHasValues(location->root, location->key, location->view))
    return FileResult::Ok();
  const win::UINT code = registry::DeleteKey(location->root, location->key, location->view);
  return code && code != win::ERROR_FILE_NOT_FOUND ? RegistryFailure(code, "Cannot remove the registry key", *location)
                                                   : FileResult::Ok();
}

// Undoes RegistryValueAdded. A value that is already missing counts as success, so repeating the
// undo does not fail.
FileResult RemoveAddedRegistryValue(const Change& change) {
  const auto location = LocationOf(change);
  if (!location) return Unreadable(change);
  const win::UINT code = registry::DeleteValue(location->root, location->key, location->name, location->view);
  return code && code != win::ERROR_FILE_NOT_FOUND ? RegistryFailure(code, "Cannot remove the registry value", *location)
                                                   : FileResult::Ok();
}

// Undoes RegistryValueSaved by writing the whole saved Value back. Both the location and the
// backup must decode.
FileResult RestoreRegistryValue(const Change& change) {
  const auto location = LocationOf(change);
  const auto value = DecodeValue(change.backup);
  if (!location || !value) return Unreadable(change);
  const win::UINT code = registry::SetValue(location->root, location->key, location->name, *value, location->view);
  return code ? RegistryFailure(code, "Cannot restore the registry value", *location) : FileResult::Ok();
}

}  // namespace winhost::files
