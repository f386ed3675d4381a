// Stands in for the signature check in a build without it: the check never
// passes, and the log says why.
#include "custom_actions/actions.h"
#include "custom_actions/msi_custom_action.h"

namespace custom_actions {

unsigned VerifySignatureAction(win::MSIHANDLE session) {
  try {
    CMsiCustomAction(session).LogInfo(u"signature verification is not available");
  } catch (...) {
  }
  return win::ERROR_INSTALL_FAILURE;
}

}  // namespace custom_actions
