// The SetFeatureState and SetComponentState actions: request an install
// state for one item, and log what the installer made of it.
#include "common/text.h"
#include "custom_actions/actions.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {
namespace {

// One kind of item (feature or component) and its installer calls.
struct StateTarget {
  const char16_t* log_template;
  win::UINT (*set)(win::MSIHANDLE, win::LPCWSTR, win::INSTALLSTATE);
  win::UINT (*get)(win::MSIHANDLE, win::LPCWSTR, win::INSTALLSTATE*, win::INSTALLSTATE*);
};

constexpr StateTarget kFeature{u"SetFeatureState %1 to %2", &win::MsiSetFeatureStateW, &win::MsiGetFeatureStateW};
constexpr StateTarget kComponent{u"SetComponentState %1 to %2", &win::MsiSetComponentStateW,
                                 &win::MsiGetComponentStateW};

// "%d giving %d action %d" with the requested, installed and action states.
std::u16string StateText(std::int32_t requested, win::INSTALLSTATE installed, win::INSTALLSTATE action) {
  return common::ToDecimal(requested) + u" giving " + common::ToDecimal(installed) + u" action " + common::ToDecimal(action);
}

void LogStates(const CMsiCustomAction& action, const StateTarget& target, const std::u16string& name,
               std::int32_t requested) {
  // Logging never changes the action's result.
  try {
    win::INSTALLSTATE installed = win::INSTALLSTATE_BADCONFIG;
    win::INSTALLSTATE next = win::INSTALLSTATE_BADCONFIG;
    target.get(action.Session(), name.c_str(), &installed, &next);
    action.LogInfo(FormatText(target.log_template, {name, StateText(requested, installed, next)}));
  } catch (...) {
  }
}

unsigned SetState(win::MSIHANDLE session, const StateTarget& target) {
  unsigned result = 0;
  try {
    CMsiCustomAction action(session);
    if (!action.IsNormalRun()) return win::ERROR_INVALID_PARAMETER;
    const OwnedText data = action.GetCustomActionData();
    if (!data) return win::ERROR_INVALID_PARAMETER;
    const OwnedText name = GetDataField(data, 0, u';');
    const OwnedText state = GetDataField(data, 1, u';');
    if (!name || !state) return win::ERROR_INVALID_PARAMETER;
    const std::int32_t requested = ReadDecimal(state);
    result = target.set(session, name->c_str(), static_cast<win::INSTALLSTATE>(requested));
    if (action.IsLogging()) LogStates(action, target, *name, requested);
  } catch (...) {
  }
  return result;
}

}  // namespace

unsigned SetFeatureStateAction(win::MSIHANDLE session) { return SetState(session, kFeature); }

unsigned SetComponentStateAction(win::MSIHANDLE session) { return SetState(session, kComponent); }

}  // namespace custom_actions
