// The download step shared by the Download and DownloadExec actions.
// Holds no OS code.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace custom_actions {

class CMsiCustomAction;
class CDownloadTask;

/// Fetches the task's location to the target slot's path, or to the
/// temporary folder when there is none, stores the result property, and
/// logs a failure.  The transfer's result; a cancel is 0x800704C7.
win::HRESULT DownloadFile(const CMsiCustomAction& action, CDownloadTask& task, std::int32_t reset_total);

}  // namespace custom_actions
