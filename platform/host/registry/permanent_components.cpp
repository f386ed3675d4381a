// Permanent components as [permanent-component, id] sections of the
// product registry's file.
#include "registry/permanent_components.h"

#include <algorithm>

#include "common/text.h"
#include "registry/products.h"
#include "registry/state_file.h"
#include "win/errors.h"

namespace winhost::registry {
namespace {

constexpr std::string_view kSection = "permanent-component";

bool IsPermanentSection(const Section& section) {
  return section.header.size() == 2 && section.header[0] == kSection;
}

}  // namespace

std::u16string NormalizedComponentId(std::u16string_view id) {
  while (!id.empty() && id.front() == u' ') id.remove_prefix(1);
  while (!id.empty() && id.back() == u' ') id.remove_suffix(1);
  std::u16string upper = common::ToUpper(id);
  if (IsProductCode(upper)) return upper;
  if (const std::u16string braced = u"{" + upper + u"}"; IsProductCode(braced)) return braced;
  return upper;
}

win::UINT RememberPermanentComponents(const std::vector<std::u16string>& ids) {
  // An empty list returns before a StateFile is built or locked, so the file and its folder are
  // left untouched.
  if (ids.empty()) return win::ERROR_SUCCESS;
  return StateFile(ProductsFilePath()).Update([&](std::vector<Section>& sections) {
    for (const std::u16string& id : ids) {
      const std::string normalized = common::ToUtf8(NormalizedComponentId(id));
      if (normalized.empty()) continue;
      // The search also sees sections pushed earlier in this loop, so an id given twice, in any
      // case and with or without braces, is stored once.
      const bool known = std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
        return IsPermanentSection(s) && s.header[1] == normalized;
      });
      if (!known) sections.push_back(Section{{std::string(kSection), normalized}, {}});
    }
    return win::ERROR_SUCCESS;
  });
}

std::set<std::u16string> PermanentComponents() {
  std::vector<Section> sections;
  // The read's result is ignored: a lock failure or a corrupt file gives an empty set.
  StateFile(ProductsFilePath()).Read(&sections);
  std::set<std::u16string> ids;
  for (const Section& section : sections)
    if (IsPermanentSection(section)) ids.insert(common::FromUtf8(section.header[1]));
  return ids;
}

}  // namespace winhost::registry
