// The cancel protocol: a running download and a cancel request meet through
// named atoms in the system's global atom table.  Holds no OS code.
#pragma once

#include <string>
#include <string_view>

#include "custom_actions/owned_text.h"

namespace custom_actions {

class CMsiCustomAction;

/// The three atom names of one download, formed by plain concatenation.
struct CancelAtomNames {
  std::u16string busy;        ///< product code + display name
  std::u16string cancel;      ///< product code + client process id + display name + "-cancel"
  std::u16string cancel_all;  ///< product code + client process id + "*-cancel"
};
CancelAtomNames MakeCancelAtomNames(std::u16string_view product_code, std::u16string_view client_process_id,
                                    std::u16string_view display_name);

/// The names for the session of `action` (ProductCode, CLIENTPROCESSID and
/// field 0 of the custom-action data, read afresh); absent when any of them
/// cannot be read.
std::optional<CancelAtomNames> SessionCancelAtomNames(const CMsiCustomAction& action);

/// Adds the busy atom, then drops one reference of a pending cancel atom.
/// True when the busy atom was added.
bool RegisterDownload(const CMsiCustomAction& action);
/// Drops one reference of the busy atom and of the cancel atom.
void UnregisterDownload(const CMsiCustomAction& action);
/// True when the cancel atom or the cancel-all atom exists.
bool IsCancelRequested(const CMsiCustomAction& action);
/// Adds the cancel atom; true when added.
bool RequestCancel(const CMsiCustomAction& action);

}  // namespace custom_actions
