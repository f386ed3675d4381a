// ShellExecuteExW: a program is run, any other file goes to the desktop's
// default handler (xdg-open on the host), and the caller may keep a handle
// to the started process to wait for it.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "kernel/path_text.h"
#include "process/child_process.h"
#include "process/parameter_split.h"
#include "win/errors.h"
#include "win/shell.h"

namespace {

constexpr std::uintptr_t SE_ERR_FNF = 2;
constexpr std::uintptr_t SE_ERR_PNF = 3;
constexpr std::uintptr_t SE_ERR_ACCESSDENIED = 5;
constexpr std::uintptr_t SE_ERR_NOASSOC = 31;
constexpr std::uintptr_t kStarted = 42;  // any value above 32 means success
constexpr win::DWORD ERROR_NO_ASSOCIATION = 1155;

// Pairs the code stored in hInstApp with the last-error value set on failure.
struct StartFailure {
  std::uintptr_t instance;
  win::DWORD last_error;
};

StartFailure FailureFromErrno(int error) {
  switch (error) {
    case ENOENT: return {SE_ERR_FNF, win::ERROR_FILE_NOT_FOUND};
    case ENOTDIR: return {SE_ERR_PNF, win::ERROR_PATH_NOT_FOUND};
    case EACCES:
    case EPERM: return {SE_ERR_ACCESSDENIED, win::ERROR_ACCESS_DENIED};
    // Any other errno still reports file-not-found in hInstApp but keeps its own translated
    // last-error value.
    default: return {SE_ERR_FNF, winhost::Win32FromErrno(error)};
  }
}

std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  // Without PATH, only /usr/bin and /bin are searched.
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= visits the empty entry after a trailing colon; an empty entry means the current
  // folder, so PATH "/usr/bin:" tries /usr/bin/prog and then ./prog. The loop stops once start
  // passes the end.
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

/// "#!interpreter [argument]" of a script, empty for anything else.
std::vector<std::string> ScriptInterpreter(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // Only the first line is read; a file without "#!" at its very start yields no words.
  if (!std::getline(in, line) || line.rfind("#!", 0) != 0) return {};
  std::vector<std::string> words;
  std::size_t at = 2;
  // At most two words are kept, the interpreter and one argument, so "#!/usr/bin/env python3 -u"
  // gives /usr/bin/env and python3; '\r' counts as a blank so a CRLF line leaves no trailing
  // carriage return.
  while (at < line.size() && words.size() < 2) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const std::size_t end = line.find_first_of(" \t\r", at);
    if (at < line.size()) words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? line.size() : end;
  }
  return words;
}

std::string ResolveFile(const std::string& file, const std::string& folder) {
  // A bare name is looked for in the folder first (existence only), then on PATH (executable
  // only); if neither has it the folder path is returned, so the stat in CommandFor fails and the
  // caller sees file-not-found.
  if (file.find('/') == std::string::npos) {
    const std::string local = (folder.empty() ? "." : folder) + "/" + file;
    if (access(local.c_str(), F_OK) == 0) return local;
    const std::string on_path = FindOnPath(file);
    return on_path.empty() ? local : on_path;
  }
  // A relative path with a slash is taken relative to the folder, an absolute one as is.
  if (file[0] != '/' && !folder.empty()) return folder + "/" + file;
  return file;
}

/// The command that starts `file`: the file itself for a program, its
/// interpreter for a script, the default handler for anything else.
bool CommandFor(const std::string& file, std::vector<std::string>& command, StartFailure& failure) {
  struct stat info{};
  if (stat(file.c_str(), &info) != 0) {
    failure = FailureFromErrno(errno);
    return false;
  }
  // An executable regular file runs directly; directories and other non-regular files skip both
  // checks and go to the handler.
  if (S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0) {
    command = {file};
    return true;
  }
  // A non-executable script still runs through the interpreter on its "#!" line, with the file as
  // the argument after the interpreter's words.
  if (S_ISREG(info.st_mode)) {
    command = ScriptInterpreter(file);
    if (!command.empty()) {
      command.push_back(file);
      return true;
    }
  }
  // Files that are neither programs nor scripts need xdg-open on PATH; without it they fail with
  // no association.
  const std::string handler = FindOnPath("xdg-open");
  if (handler.empty()) {
    failure = {SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION};
    return false;
  }
  command = {handler, file};
  return true;
}

void Fail(win::SHELLEXECUTEINFOW* info, StartFailure failure) {
  info->hInstApp = reinterpret_cast<win::HINSTANCE>(failure.instance);
  info->hProcess = nullptr;
  win::SetLastError(failure.last_error);
}

}  // namespace

namespace win {

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile || !*info->lpFile) {
    if (info) info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_FNF);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string folder = info->lpDirectory ? winhost::HostPath(info->lpDirectory) : std::string();
  const std::string file = ResolveFile(winhost::HostPath(info->lpFile), folder);
  std::vector<std::string> command;
  StartFailure failure{};
  if (!CommandFor(file, command, failure)) {
    Fail(info, failure);
    return FALSE;
  }
  // Parameter words go after the file, split with the platform's quoting rules and converted to
  // UTF-8.
  if (info->lpParameters)
    for (const auto& word : winhost::SplitParameters(common::View(info->lpParameters)))
      command.push_back(common::ToUtf8(word));
  // An interpreter named without a folder, such as "#!sh", is looked up on PATH here, since
  // posix_spawn does not search.
  if (command[0].find('/') == std::string::npos) command[0] = FindOnPath(command[0]);
  const pid_t pid = winhost::SpawnProgram(command, folder);
  if (pid < 0) {
    Fail(info, FailureFromErrno(errno));
    return FALSE;
  }
  // The child object is made even when no handle is wanted: dropping it at return runs the
  // destructor, which reaps the child in the background.
  auto child = std::make_shared<winhost::ChildProcess>(pid);
  info->hInstApp = reinterpret_cast<HINSTANCE>(kStarted);
  // Only with SEE_MASK_NOCLOSEPROCESS does the object outlive this call, as the handle in
  // hProcess.
  info->hProcess = (info->fMask & SEE_MASK_NOCLOSEPROCESS) ? winhost::AddKernelObject(std::move(child)) : nullptr;
  return TRUE;
}

}  // namespace win
