// Registry table rows to registry operations.
#include "files/registry_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/text.h"

namespace winhost::files {
namespace {

constexpr std::u16string_view kClasses = u"Software\\Classes";

// Maps a row's root number to the function that picks the hive, and says whether the key lives
// under Software\Classes.
struct RootRow {
  int root;
  // -1 follows the installation's scope; 0 (classes) lives below it too.
  registry::Root (*hive)(bool per_machine);
  bool classes;
};

// Per-machine installations use LocalMachine and per-user ones use CurrentUser. Machine and User
// ignore the scope.
registry::Root ByScope(bool per_machine) {
  return per_machine ? registry::Root::LocalMachine : registry::Root::CurrentUser;
}
registry::Root Machine(bool) { return registry::Root::LocalMachine; }
registry::Root User(bool) { return registry::Root::CurrentUser; }

// Packages made by wixl carry the by-scope root as 4; it is taken as -1.
const RootRow kRoots[] = {{-1, &ByScope, false}, {0, &ByScope, true}, {1, &User, false},
                          {2, &Machine, false}, {4, &ByScope, false}};

// Takes an optional '+' and then a decimal number. Anything from INT32_MIN to UINT32_MAX is kept,
// and a negative number keeps its 32-bit pattern, so "-1" becomes 0xFFFFFFFF. Empty text, trailing
// characters or a number out of range give nullopt.
std::optional<registry::Value> Number(std::u16string_view digits) {
  const std::string text = common::ToUtf8(digits);
  long long number = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  if (begin == end || std::from_chars(begin, end, number).ptr != end) return std::nullopt;
  if (number < INT32_MIN || number > UINT32_MAX) return std::nullopt;
  return registry::Value::Dword(static_cast<std::uint32_t>(number));
}

// An odd count of hex digits gets a leading zero, so "abc" reads as the bytes 0a and bc. Any pair
// that is not two hex digits gives nullopt. Empty text gives an empty binary value.
std::optional<registry::Value> Bytes(std::u16string_view hex) {
  std::vector<std::uint8_t> bytes;
  std::u16string digits(hex);
  if (digits.size() % 2) digits.insert(digits.begin(), u'0');
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::string pair = common::ToUtf8(digits.substr(i, 2));
    std::uint8_t byte = 0;
    if (std::from_chars(pair.data(), pair.data() + 2, byte, 16).ptr != pair.data() + 2) return std::nullopt;
    bytes.push_back(byte);
  }
  return registry::Value::Binary(std::move(bytes));
}

// "a[~]b[~]c" (or, once formatted, "a\0b\0c"): entries joined by NUL;
// empty entries (from a leading or trailing separator) are left out.
registry::Value List(std::u16string_view text, std::u16string_view separator) {
  std::u16string joined;
  for (std::size_t start = 0; start <= text.size();) {
    // Capping npos at the text's size makes the last entry end at the text's end and pushes
    // `start` past it, which ends the loop. For example, "[~]a[~][~]b" gives "a\0b\0".
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) (joined += text.substr(start, end - start)) += u'\0';
    start = end + separator.size();
  }
  return registry::Value::String(joined, registry::REG_MULTI_SZ);
}

}  // namespace

// The prefixes are tested in order. "##" keeps one '#' as plain text, so "##5" is the string "#5".
// Then come "#x" bytes, "#%" expandable text, and any other "#" as a number. Text holding "[~]" or
// a NUL becomes a list.
std::optional<registry::Value> ParseRegistryValue(std::u16string_view text) {
  if (text.starts_with(u"##")) return registry::Value::String(std::u16string(text.substr(1)));
  if (text.starts_with(u"#x") || text.starts_with(u"#X")) return Bytes(text.substr(2));
  if (text.starts_with(u"#%")) return registry::Value::String(std::u16string(text.substr(2)), registry::REG_EXPAND_SZ);
  if (text.starts_with(u"#")) return Number(text.substr(1));
  if (text.find(u"[~]") != std::u16string_view::npos) return List(text, u"[~]");
  if (text.find(u'\0') != std::u16string_view::npos) return List(text, std::u16string_view(u"\0", 1));
  return registry::Value::String(std::u16string(text));
}

// OperationOf has already resolved the by-scope and classes roots to a hive, so testing the
// resolved root assigns them to m or u by where they landed.
bool ReinstallWritesValue(const RegistryOperation& operation, const ReinstallMode& mode) {
  return operation.location.root == registry::Root::LocalMachine ? mode.machine_registry : mode.user_registry;
}

std::optional<RegistryOperation> OperationOf(const RegistryRow& row, bool per_machine, std::string* error) {
  const RootRow* root = nullptr;
  // Only -1, 0, 1, 2 and 4 are in the table. Any other root, such as 3, leaves `root` null.
  for (const RootRow& candidate : kRoots)
    if (candidate.root == row.root) root = &candidate;
  if (!root) {
    *error = "Registry root " + std::to_string(row.root) + " is not kept on this machine";
    return std::nullopt;
  }
  RegistryOperation operation;
  operation.location.root = root->hive(per_machine);
  // Classes-root rows go below Software\Classes of the scope's hive, so key "Foo" becomes
  // "Software\\Classes\\Foo".
  operation.location.key = root->classes ? std::u16string(kClasses) + u"\\" + row.key : row.key;
  operation.location.name = row.name;
  // A null value named "", "+", "-" or "*" acts on the key alone, and the name is cleared because
  // it is a marker, not a value name. "-" does nothing on install, while the others create the
  // key. Both "-" and "*" delete it on removal.
  const bool key_only = row.value_is_null && (row.name.empty() || row.name == u"+" || row.name == u"-" || row.name == u"*");
  if (key_only) {
    operation.location.name.clear();
    operation.kind = row.name == u"-" ? RegistryOperation::DeleteKeyOnRemoval : RegistryOperation::CreateKey;
    operation.delete_key_on_removal = row.name == u"-" || row.name == u"*";
    return operation;
  }
  auto value = ParseRegistryValue(row.value);
  if (!value) {
    *error = "The registry value '" + common::ToUtf8(row.value) + "' of " + common::ToUtf8(row.key) + " does not parse";
    return std::nullopt;
  }
  operation.value = std::move(*value);
  return operation;
}

}  // namespace winhost::files
