// The restart requests of a package, kept on the installation and turned
// into its result at the end.
#include "engine/action_reboot.h"

#include "engine/session.h"
#include "win/errors.h"

namespace winhost::engine {

win::UINT ScheduleRebootAction(Session& session) {
  session.Run().reboot_at_end = true;
  session.Log().EngineLine(session.Side(), u"The package asks for a restart at the end of the installation.");
  return win::ERROR_SUCCESS;
}

// A restart in the middle of an installation would resume it afterwards;
// with no restart here, the rest runs now and the restart is asked for at
// the end.
win::UINT ForceRebootAction(Session& session) {
  session.Run().reboot_at_end = true;
  session.Log().EngineLine(session.Side(),
                           u"The package asks for a restart now; the installation goes on and asks for it at the end.");
  return win::ERROR_SUCCESS;
}

bool RebootForced(std::u16string_view reboot_property) {
  return !reboot_property.empty() && (reboot_property.front() == u'F' || reboot_property.front() == u'f');
}

win::UINT WithRestartRequest(InstallRun& run, std::u16string_view reboot_property, win::UINT result) {
  if (result != win::ERROR_SUCCESS) return result;
  if (!run.reboot_at_end && !RebootForced(reboot_property)) return result;
  run.log.Line(u"A restart is required to finish the installation.");
  return win::ERROR_SUCCESS_REBOOT_REQUIRED;
}

}  // namespace winhost::engine
