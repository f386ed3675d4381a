// The machine's registry as sections of a state file per hive: one section
// per key, one entry per value ("type:data").
#include "registry/keys.h"

#include "common/text.h"
#include "machine/profile.h"
#include "registry/state_file.h"
#include "win/errors.h"

namespace winhost::registry {
namespace {

constexpr std::string_view kSection = "key";

// HKLM has one file for the machine, and the current user's hive has one file named after the
// user.
StateFile HiveFile(Root root) {
  const std::string name = root == Root::LocalMachine ? "HKLM" : "HKCU-" + UserName();
  return StateFile(MachineRoot() + "/registry/" + name);
}

std::vector<std::u16string> PartsOf(std::u16string_view key) {
  std::vector<std::u16string> parts;
  // Empty parts are dropped, so "\Software\\Foo\" and "Software\Foo" give the same parts.
  for (auto& part : common::Split(key, u'\\'))
    if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::u16string Join(const std::vector<std::u16string>& parts) {
  std::u16string key;
  for (const auto& part : parts) key += (key.empty() ? u"" : u"\\") + part;
  return key;
}

bool Uses32BitView(View view) {
  if (!MachineIs64Bit()) return false;
  // Only a 64-bit machine has a 32-bit view. The default view follows whether the calling process
  // is WOW64, and Bits64 gives false.
  if (view == View::Default) return ProcessIsWow64();
  return view == View::Bits32;
}

// The section of a key, or nullptr.
Section* FindKey(std::vector<Section>& sections, std::u16string_view stored) {
  // Keys are compared upper-cased and only against two-part "key" headers, by a linear scan of the
  // whole hive.
  const std::string wanted = common::ToUtf8(common::ToUpper(stored));
  for (Section& section : sections)
    if (section.header.size() == 2 && section.header[0] == kSection &&
        common::ToUtf8(common::ToUpper(common::FromUtf8(section.header[1]))) == wanted)
      return &section;
  return nullptr;
}

// The key must have at least one part, or `last` stays null. CreateKey and SetValue reject an
// empty key before calling.
Section& EnsureKey(std::vector<Section>& sections, const std::u16string& stored) {
  // Parents exist whenever a child does, as in the platform's registry.
  const auto parts = PartsOf(stored);
  std::vector<std::u16string> path;
  Section* last = nullptr;
  // Each prefix is looked up again, so "A\B\C" adds whichever of A, A\B and A\B\C are missing. The
  // reference returned lasts only until `sections` changes again.
  for (const auto& part : parts) {
    path.push_back(part);
    const std::u16string key = Join(path);
    last = FindKey(sections, key);
    if (!last) {
      sections.push_back(Section{{std::string(kSection), common::ToUtf8(key)}, {}});
      last = &sections.back();
    }
  }
  return *last;
}

bool IsBelow(const std::u16string& key, const std::u16string& parent) {
  // An empty parent stands for the hive root, so every non-empty key is below it.
  if (parent.empty()) return !key.empty();
  return key.size() > parent.size() && key[parent.size()] == u'\\' &&
         common::EqualsNoCase(std::u16string_view(key).substr(0, parent.size()), parent);
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const auto b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::vector<std::uint8_t> BytesOf(std::string_view hex) {
  // Only lowercase digits are read, as HexOf writes them. An odd trailing digit is ignored.
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// The type number, a colon, then the data: text as UTF-8, DWORD and QWORD in decimal (a REG_DWORD
// of 5 becomes "4:5"), anything else as hex.
std::string Encode(const Value& value) {
  const std::string type = std::to_string(value.type) + ":";
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: return type + common::ToUtf8(value.text);
    case REG_DWORD:
    case REG_QWORD: return type + std::to_string(value.number);
    default: return type + HexOf(value.bytes);
  }
}

Value Decode(const std::string& data) {
  Value value;
  const auto colon = data.find(':');
  // Without a colon, the whole string is read as the type and the data is empty. strtoul stops at
  // the first non-digit.
  value.type = static_cast<win::DWORD>(std::strtoul(data.substr(0, colon).c_str(), nullptr, 10));
  const std::string rest = colon == std::string::npos ? "" : data.substr(colon + 1);
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: value.text = common::FromUtf8(rest); break;
    case REG_DWORD:
    case REG_QWORD: value.number = std::strtoull(rest.c_str(), nullptr, 10); break;
    default: value.bytes = BytesOf(rest);
  }
  return value;
}

}  // namespace

Value Value::String(std::u16string text, win::DWORD type) {
  Value value;
  value.type = type;
  value.text = std::move(text);
  return value;
}

Value Value::Dword(std::uint32_t number) {
  Value value;
  value.type = REG_DWORD;
  value.number = number;
  return value;
}

Value Value::Binary(std::vector<std::uint8_t> bytes) {
  Value value;
  value.type = REG_BINARY;
  value.bytes = std::move(bytes);
  return value;
}

std::u16string StoredKey(Root root, std::u16string_view key, View view) {
  auto parts = PartsOf(key);
  // In the 32-bit view, HKLM\Software\X is stored as Software\WOW6432Node\X. The node is not added
  // when it is already there, and HKCU keys are never moved.
  if (root == Root::LocalMachine && Uses32BitView(view) && !parts.empty() &&
      common::EqualsNoCase(parts[0], u"Software") && (parts.size() < 2 || !common::EqualsNoCase(parts[1], u"WOW6432Node")))
    parts.insert(parts.begin() + 1, u"WOW6432Node");
  return Join(parts);
}

win::UINT CreateKey(Root root, std::u16string_view key, View view) {
  const std::u16string stored = StoredKey(root, key, view);
  // An empty key would name the hive root, which cannot be created or given values.
  if (stored.empty()) return win::ERROR_INVALID_PARAMETER;
  return HiveFile(root).Update([&](std::vector<Section>& sections) {
    EnsureKey(sections, stored);
    return win::ERROR_SUCCESS;
  });
}

bool KeyExists(Root root, std::u16string_view key, View view) {
  std::vector<Section> sections;
  HiveFile(root).Read(&sections);
  return FindKey(sections, StoredKey(root, key, view)) != nullptr;
}

win::UINT DeleteKey(Root root, std::u16string_view key, View view) {
  const std::u16string stored = StoredKey(root, key, view);
  return HiveFile(root).Update([&](std::vector<Section>& sections) {
    if (!FindKey(sections, stored)) return win::ERROR_FILE_NOT_FOUND;
    // Deletes the key and every key below it. Headers without a key name compare as empty and are
    // kept.
    std::erase_if(sections, [&](const Section& s) {
      const std::u16string name = s.header.size() == 2 ? common::FromUtf8(s.header[1]) : u"";
      return common::EqualsNoCase(name, stored) || IsBelow(name, stored);
    });
    return win::ERROR_SUCCESS;
  });
}

win::UINT SetValue(Root root, std::u16string_view key, std::u16string_view name, const Value& value, View view) {
  const std::u16string stored = StoredKey(root, key, view);
  if (stored.empty()) return win::ERROR_INVALID_PARAMETER;
  const std::string value_name = common::ToUtf8(name);
  return HiveFile(root).Update([&](std::vector<Section>& sections) {
    Section& section = EnsureKey(sections, stored);
    // A value matched without case is overwritten but keeps its first spelling. Otherwise it is
    // appended, and the key and its parents are created if needed.
    for (auto& [existing, data] : section.entries) {
      if (common::EqualsNoCase(common::FromUtf8(existing), name)) {
        data = Encode(value);
        return win::ERROR_SUCCESS;
      }
    }
    section.entries.emplace_back(value_name, Encode(value));
    return win::ERROR_SUCCESS;
  });
}

win::UINT GetValue(Root root, std::u16string_view key, std::u16string_view name, Value* value, View view) {
  std::vector<Section> sections;
  HiveFile(root).Read(&sections);
  const Section* section = FindKey(sections, StoredKey(root, key, view));
  if (!section) return win::ERROR_FILE_NOT_FOUND;
  for (const auto& [existing, data] : section->entries) {
    if (common::EqualsNoCase(common::FromUtf8(existing), name)) {
      // A null `value` just tests whether the value exists.
      if (value) *value = Decode(data);
      return win::ERROR_SUCCESS;
    }
  }
  return win::ERROR_FILE_NOT_FOUND;
}

win::UINT DeleteValue(Root root, std::u16string_view key, std::u16string_view name, View view) {
  const std::u16string stored = StoredKey(root, key, view);
  return HiveFile(root).Update([&](std::vector<Section>& sections) {
    Section* section = FindKey(sections, stored);
    if (!section) return win::ERROR_FILE_NOT_FOUND;
    const auto before = section->entries.size();
    std::erase_if(section->entries, [&](const auto& entry) { return common::EqualsNoCase(common::FromUtf8(entry.first), name); });
    // Not found when the key exists but nothing was removed.
    return section->entries.size() == before ? win::ERROR_FILE_NOT_FOUND : win::ERROR_SUCCESS;
  });
}

std::vector<std::u16string> SubKeys(Root root, std::u16string_view key, View view) {
  std::vector<Section> sections;
  HiveFile(root).Read(&sections);
  const std::u16string stored = StoredKey(root, key, view);
  std::vector<std::u16string> names;
  for (const Section& s : sections) {
    if (s.header.size() != 2) continue;
    const std::u16string name = common::FromUtf8(s.header[1]);
    if (!IsBelow(name, stored)) continue;
    // With an empty key the names are the top-level keys. Otherwise the parent and its backslash
    // are cut off, and only direct children, with no further backslash, are listed, in file order.
    const std::u16string rest = stored.empty() ? name : name.substr(stored.size() + 1);
    if (rest.find(u'\\') == std::u16string::npos) names.push_back(rest);
  }
  return names;
}

std::vector<std::u16string> ValueNames(Root root, std::u16string_view key, View view) {
  std::vector<Section> sections;
  HiveFile(root).Read(&sections);
  std::vector<std::u16string> names;
  // A missing key gives the same empty list as a key without values.
  if (const Section* section = FindKey(sections, StoredKey(root, key, view)))
    for (const auto& entry : section->entries) names.push_back(common::FromUtf8(entry.first));
  return names;
}

}  // namespace winhost::registry
