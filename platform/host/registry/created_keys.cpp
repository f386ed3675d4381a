// Created keys as sections of a state file: [created, hive, key].
#include "registry/created_keys.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "machine/profile.h"
#include "registry/state_file.h"
#include "win/errors.h"

namespace winhost::registry {
namespace {

constexpr std::string_view kSection = "created";

// The hive as keys.cpp names its file: HKCU is the current user's.
std::string HiveName(Root root) { return root == Root::LocalMachine ? "HKLM" : "HKCU-" + UserName(); }

// The match must end at a backslash or at the end of the key, so "Software\Foo" is below
// "software" but "Software\Foobar" is not below "Software\Foo".
bool IsKeyOrBelow(std::u16string_view key, std::u16string_view top) {
  if (key.size() < top.size() || !common::EqualsNoCase(key.substr(0, top.size()), top)) return false;
  return key.size() == top.size() || key[top.size()] == u'\\';
}

// The key a section names in `root`'s hive, or nothing.
std::optional<std::u16string> KeyOf(const Section& section, const std::string& hive) {
  // Only three-part headers of this section kind for the same hive are keys. Other sections in the
  // file are passed over.
  if (section.header.size() != 3 || section.header[0] != kSection || section.header[1] != hive) return std::nullopt;
  return common::FromUtf8(section.header[2]);
}

}  // namespace

std::string CreatedKeysFilePath() { return MachineRoot() + "/installer/created-keys"; }

win::UINT RememberCreatedKeys(Root root, const std::vector<std::u16string>& stored_keys) {
  const std::string hive = HiveName(root);
  // A key already remembered under any letter case is not added again, so remembering the same
  // keys twice leaves one section each.
  return StateFile(CreatedKeysFilePath()).Update([&](std::vector<Section>& sections) {
    for (const std::u16string& key : stored_keys) {
      const bool known = std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
        const auto existing = KeyOf(s, hive);
        return existing && common::EqualsNoCase(*existing, key);
      });
      if (!known) sections.push_back(Section{{std::string(kSection), hive, common::ToUtf8(key)}, {}});
    }
    return win::ERROR_SUCCESS;
  });
}

win::UINT ForgetCreatedKey(Root root, std::u16string_view stored_key) {
  const std::string hive = HiveName(root);
  return StateFile(CreatedKeysFilePath()).Update([&](std::vector<Section>& sections) {
    // Removes the key and all remembered keys under it, matched without case.
    std::erase_if(sections, [&](const Section& s) {
      const auto existing = KeyOf(s, hive);
      return existing && IsKeyOrBelow(*existing, stored_key);
    });
    return win::ERROR_SUCCESS;
  });
}

bool WasCreatedByInstallation(Root root, std::u16string_view stored_key) {
  const std::string hive = HiveName(root);
  std::vector<Section> sections;
  StateFile(CreatedKeysFilePath()).Read(&sections);
  // Only an exact match counts here. A key below a remembered one is not reported as created.
  return std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
    const auto existing = KeyOf(s, hive);
    return existing && common::EqualsNoCase(*existing, stored_key);
  });
}

}  // namespace winhost::registry
