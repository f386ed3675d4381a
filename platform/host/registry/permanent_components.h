// Component ids as the product registry keeps them, and the components
// installed as permanent: the machine itself holds those, so that no
// product's removal takes them away.  They are sections of the product
// registry's file beside the products (which readers of products skip).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace winhost::registry {

/// "{GUID}" in upper case for a GUID written in any case, with or without
/// its braces, so that one component is never taken for two; any other
/// text in upper case as it stands.
std::u16string NormalizedComponentId(std::u16string_view id);

/// Adds the ids (normalized) to the permanent components.
win::UINT RememberPermanentComponents(const std::vector<std::u16string>& ids);
/// The permanent components' ids, normalized.
std::set<std::u16string> PermanentComponents();

}  // namespace winhost::registry
