// Custom actions that run a program: the program named by a property (50),
// or a command line run in a folder (34).  Without the asynchronous bit the
// engine waits and reads the exit code; with 0x80 and 0x40 together it
// neither waits nor looks.
#include <memory>

#include "common/text.h"
#include "engine/custom_action.h"
#include "engine/messages.h"
#include "kernel/path_text.h"
#include "process/child_process.h"
#include "process/parameter_split.h"
#include "win/kernel.h"

namespace winhost::engine {
namespace {

bool NoWait(int type) { return (type & (kTypeAsync | kTypeContinue)) == (kTypeAsync | kTypeContinue); }

win::UINT ProgramFailed(Session& session, const CustomActionRow& row, const std::u16string& location,
                        const std::u16string& command, const std::u16string& reason) {
  session.Log().EngineLine(session.Side(), u"Custom action " + row.action + u": " + reason);
  const auto kind = (row.type & kTypeContinue) ? win::INSTALLMESSAGE_INFO : win::INSTALLMESSAGE_ERROR;
  ReportInstallerError(session, 1721, {row.action, location, command}, kind, 0x10);
  return (row.type & kTypeContinue) ? win::ERROR_SUCCESS : win::ERROR_INSTALL_FAILURE;
}

}  // namespace

win::UINT RunProgramAction(Session& session, const CustomActionRow& row, const std::u16string& program,
                           const std::u16string& folder, const std::u16string& command_line) {
  std::vector<std::u16string> words = SplitParameters(command_line);
  if (!program.empty()) words.insert(words.begin(), program);
  if (words.empty() || words.front().empty())
    return ProgramFailed(session, row, program, command_line, u"no program to run.");
  std::vector<std::string> argv;
  argv.push_back(HostPath(words.front()));
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(common::ToUtf8(words[i]));

  session.Log().EngineLine(session.Side(), u"Starting program for custom action " + row.action + u": " +
                                               words.front() + u" " + command_line);
  const pid_t pid = SpawnProgram(argv, folder.empty() ? std::string() : HostPath(folder));
  if (pid < 0)
    return ProgramFailed(session, row, program.empty() ? folder : program, command_line,
                         u"the program could not be started (error " + common::ToDecimal(Win32FromErrno(errno)) + u").");
  auto child = std::make_shared<ChildProcess>(pid);
  if (NoWait(row.type)) return win::ERROR_SUCCESS;  // the child is reaped in the background
  child->Wait(win::INFINITE);
  const win::DWORD exit_code = child->ExitCode().value_or(1);
  session.Log().EngineLine(session.Side(), u"Custom action " + row.action + u" program exited with " +
                                               common::ToDecimal(exit_code) + u".");
  if (row.type & kTypeContinue) return win::ERROR_SUCCESS;
  return exit_code == 0 ? win::ERROR_SUCCESS : win::ERROR_INSTALL_FAILURE;
}

}  // namespace winhost::engine
