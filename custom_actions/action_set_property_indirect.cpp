// The SetPropertyIndirect action: sets a property whose name is itself data.
#include "custom_actions/actions.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {

// Reads the SetPropertyIndirect property as "NAME|VALUE" and sets property NAME to VALUE. With
// "A|B|C", field 1 stops at the next bar, so A receives "B".
unsigned SetPropertyIndirectAction(win::MSIHANDLE session) {
  try {
    CMsiCustomAction action(session);
    const OwnedText data = action.GetProperty(u"SetPropertyIndirect");
    if (!HasText(data)) return win::ERROR_INVALID_PARAMETER;
    const OwnedText name = GetDataField(data, 0, u'|');
    const OwnedText value = GetDataField(data, 1, u'|');
    // An empty field counts as absent, so "|B" or "A|" returns ERROR_INVALID_PARAMETER without
    // setting anything.
    if (!name || !value) return win::ERROR_INVALID_PARAMETER;
    action.SetProperty(*name, value->c_str());
  } catch (...) {
  }
  return 0;
}

}  // namespace custom_actions
