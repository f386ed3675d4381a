// ScheduleReboot and ForceReboot: the package asks for a restart.  This
// machine is never restarted by an installation; a successful one answers
// 3010 so that its caller tells the user.
#pragma once

#include <string_view>

#include "win/types.h"

namespace winhost::engine {

class Session;
struct InstallRun;

win::UINT ScheduleRebootAction(Session& session);
win::UINT ForceRebootAction(Session& session);

/// True when the REBOOT property asks for a restart ("Force", by its first
/// letter as the installer reads it).
bool RebootForced(std::u16string_view reboot_property);

/// The result of a finished installation: a success that asked for a
/// restart becomes ERROR_SUCCESS_REBOOT_REQUIRED, everything else is kept.
win::UINT WithRestartRequest(InstallRun& run, std::u16string_view reboot_property, win::UINT result);

}  // namespace winhost::engine
