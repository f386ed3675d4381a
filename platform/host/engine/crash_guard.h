// Running a custom action's code so that a crash inside it (an invalid
// memory access, an illegal instruction, a division fault) fails the action
// instead of taking the engine down.  The library's own state may be
// inconsistent afterwards; the engine unloads it and goes on.
#pragma once

namespace winhost::engine {

/// Calls `function(argument)`; returns 0 when it returned, else the number of
/// the signal that ended it.
int RunGuarded(void (*function)(void*), void* argument);

}  // namespace winhost::engine
