// Library loading in the activation context of the executable's own
// manifest, so that a library finds the side-by-side assemblies the
// executable asks for.  Holds no OS code.
#pragma once

#include "win/types.h"

/// How the process loads libraries, decided once on first use.
enum class IsolationMode {
  Undecided,
  WithContext,  ///< the executable's manifest context is activated around each load
  NoContext,    ///< the executable carries no manifest for this: plain loads
  Plain,        ///< the platform offers no activation contexts: plain loads from then on
};

/// What a failed CreateActCtxW (with its last error) means for later loads:
/// NoContext, Plain, or Undecided (any other failure: this load fails, the
/// next one tries again).
IsolationMode ModeAfterFailedContext(win::DWORD error);

/// LoadLibraryW inside the executable's activation context.  nullptr when
/// the library cannot be loaded or the context cannot be activated; the
/// load's last error is kept across the deactivation.
win::HMODULE IsolationAwareLoadLibraryW(win::LPCWSTR name);
