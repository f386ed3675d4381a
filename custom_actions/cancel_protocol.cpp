// The atoms of the cancel protocol.  Every step is one atom-table call, or a
// find followed by a delete: no locks, best effort, never reported.
#include "custom_actions/cancel_protocol.h"

#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"
#include "win/atoms.h"

namespace custom_actions {
namespace {

// Drops one reference of the named atom when it exists.
void DeleteOnce(const std::u16string& name) {
  if (const win::ATOM atom = win::GlobalFindAtomW(name.c_str())) win::GlobalDeleteAtom(atom);
}

bool Exists(const std::u16string& name) { return win::GlobalFindAtomW(name.c_str()) != 0; }

}  // namespace

CancelAtomNames MakeCancelAtomNames(std::u16string_view product_code, std::u16string_view client_process_id,
                                    std::u16string_view display_name) {
  std::u16string session(product_code);
  session += client_process_id;
  CancelAtomNames names;
  names.busy = std::u16string(product_code) + std::u16string(display_name);
  names.cancel = session + std::u16string(display_name) + u"-cancel";
  names.cancel_all = session + u"*-cancel";
  return names;
}

std::optional<CancelAtomNames> SessionCancelAtomNames(const CMsiCustomAction& action) {
  const OwnedText product_code = action.GetProperty(u"ProductCode");
  const OwnedText client_process_id = action.GetProperty(u"CLIENTPROCESSID");
  const OwnedText display_name = GetDataField(action.GetCustomActionData(), 0, u';');
  if (!product_code || !client_process_id || !display_name) return std::nullopt;
  return MakeCancelAtomNames(*product_code, *client_process_id, *display_name);
}

bool RegisterDownload(const CMsiCustomAction& action) {
  const auto names = SessionCancelAtomNames(action);
  if (!names) return false;
  const bool added = win::GlobalAddAtomW(names->busy.c_str()) != 0;
  // A request left from before this download must not stop it.
  DeleteOnce(names->cancel);
  return added;
}

void UnregisterDownload(const CMsiCustomAction& action) {
  const auto names = SessionCancelAtomNames(action);
  if (!names) return;
  DeleteOnce(names->busy);
  DeleteOnce(names->cancel);
}

bool IsCancelRequested(const CMsiCustomAction& action) {
  const auto names = SessionCancelAtomNames(action);
  if (!names) return false;
  return Exists(names->cancel) || Exists(names->cancel_all);
}

bool RequestCancel(const CMsiCustomAction& action) {
  const auto names = SessionCancelAtomNames(action);
  if (!names) return false;
  return win::GlobalAddAtomW(names->cancel.c_str()) != 0;
}

}  // namespace custom_actions
