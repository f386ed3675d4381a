// Custom actions: one switch on the type bits, run immediately or written
// into the script when deferred.
#pragma once

#include <string>
#include <string_view>

#include "engine/script.h"
#include "engine/session.h"

namespace winhost::engine {

// Type bits of the CustomAction table.
constexpr int kTypeBaseMask = 0x3F;        // what runs and where it comes from
constexpr int kTypeContinue = 0x40;        // ignore the return code
constexpr int kTypeAsync = 0x80;           // do not wait (with 0x40: not even at the end)
constexpr int kTypeInScript = 0x400;       // deferred into the script
constexpr int kTypeRollback = 0x100;       // with kTypeInScript: rollback action
constexpr int kTypeCommit = 0x200;         // with kTypeInScript: commit action
constexpr int kTypeNoImpersonate = 0x800;  // runs in the installer's own context

/// The CustomAction row of an action.
struct CustomActionRow {
  std::u16string action;
  int type = 0;
  std::u16string source;
  std::u16string target;
};

/// Runs (or, deferred, schedules) a custom action.  Returns ERROR_SUCCESS,
/// ERROR_INSTALL_USEREXIT, ERROR_INSTALL_FAILURE, ERROR_FUNCTION_NOT_CALLED
/// or ERROR_NO_MORE_ITEMS (skip the rest of the sequence).
win::UINT RunCustomAction(Session& session, const CustomActionRow& row);

/// Runs one deferred, rollback or commit action of the script.
win::UINT RunScriptEntry(Session& session, const ScriptEntry& entry);

/// How a program or library action ended, as the sequence reads it.
win::UINT ActionResultFromReturnCode(unsigned code);

// The kinds of code a custom action runs (custom_action_library.cpp,
// custom_action_program.cpp).
win::UINT RunLibraryAction(Session& session, const CustomActionRow& row, const CallMode& mode);
win::UINT RunProgramAction(Session& session, const CustomActionRow& row, const std::u16string& program,
                           const std::u16string& folder, const std::u16string& command_line);

}  // namespace winhost::engine
