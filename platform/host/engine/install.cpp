// MsiInstallProductW and the process-wide settings it uses (MsiEnableLogW,
// MsiSetInternalUI).  An installation opens the package, applies the
// command line, runs InstallUISequence on the calling thread when the user
// interface level asks for it and InstallExecuteSequence on a thread of its
// own, and answers with the installer's result code.  The machine-wide
// execution lock is held only by an installation that reaches the execute
// phase.
#include <mutex>

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/action_publish.h"
#include "engine/action_reboot.h"
#include "engine/install.h"
#include "engine/action_register.h"
#include "engine/cmdline.h"
#include "engine/execution_lock.h"
#include "engine/messages.h"
#include "engine/sequence.h"
#include "engine/session.h"
#include "engine/standard_properties.h"
#include "kernel/path_text.h"
#include "registry/products.h"
#include "win/errors.h"
#include "win/kernel.h"

namespace winhost::engine {
namespace {

std::mutex ui_lock;
win::INSTALLUILEVEL ui_level_value = win::INSTALLUILEVEL_BASIC;
win::HWND owner_window = nullptr;

constexpr int kUiLevelMask = 0x7;
constexpr int kUiLevelFlags = 0x20 | 0x40 | 0x80 | 0x100;  // hide cancel, progress only, end dialog, source only

win::INSTALLUILEVEL CurrentUiLevel() {
  std::lock_guard guard(ui_lock);
  return ui_level_value;
}

bool RunsUserInterfaceSequence(win::INSTALLUILEVEL level) {
  const int base = level & kUiLevelMask;
  return base == win::INSTALLUILEVEL_REDUCED || base == win::INSTALLUILEVEL_FULL;
}

std::unique_ptr<UserInterfaceHandler> MakeHandler(InstallRun& run, win::INSTALLUILEVEL level) {
  if ((level & kUiLevelMask) == win::INSTALLUILEVEL_NONE) return nullptr;
  if (RunsUserInterfaceSequence(level)) return MakeFullUserInterface(run, level);
  return MakeBasicUserInterface();
}

void LoadPropertyTable(const Package& package, Properties& properties) {
  if (!package.HasTable("Property")) return;
  for (const msi::Record& row : package.Select("SELECT `Property`, `Value` FROM `Property`"))
    properties.Set(row.Text(1), row.Text(2));
}

// Installed and ProductState tell the package whether its product is
// already there, in the scope this installation runs in (ALLUSERS).
void SetInstalledState(Properties& properties) {
  const std::u16string code = properties.Get(u"ProductCode");
  const bool installed =
      registry::IsProductCode(code) && registry::FindProduct(code, RegistrationUser(properties.Get(u"ALLUSERS")));
  if (installed) properties.Set(u"Installed", u"00:00:00");
  properties.Set(u"ProductState", installed ? u"5" : u"-1");
}

// The properties a session starts with, in order of strength: the machine,
// the package's rows, the command line, then the folders.
Properties InitialProperties(InstallRun& run, const PropertyAssignments& command_line) {
  Properties properties;
  SessionSettings settings;
  settings.package_path = run.package_path;
  settings.package_code = run.package->Database()->Summary(9).text;
  settings.ui_level = run.ui_level;
  settings.log_file = run.log.FilePath();
  SetMachineProperties(properties, settings);
  LoadPropertyTable(*run.package, properties);
  for (const auto& [name, value] : command_line) properties.Set(name, value);
  SetFolderProperties(properties);
  SetInstalledState(properties);
  return properties;
}

void LogOutcome(Session& session, win::UINT result) {
  const std::u16string product = session.Property(u"ProductName");
  session.Log().Line(u"Product: " + product + u" -- " +
                     (result == win::ERROR_SUCCESS || result == win::ERROR_SUCCESS_REBOOT_REQUIRED
                          ? u"Installation completed successfully."
                      : result == win::ERROR_INSTALL_USEREXIT ? u"Installation cancelled by the user."
                                                              : u"Installation failed."));
  session.Log().EngineLine(session.Side(), u"MainEngineThread is returning " + common::ToDecimal(result));
}

// The execution lock guards the execute phase only: a user-interface
// sequence that never reaches ExecuteAction (one that only asks a running
// installation to cancel, say) runs beside another installation.
bool ReachesExecutePhase(const InstallRun& run, bool runs_ui_sequence) {
  if (!runs_ui_sequence) return true;
  return !run.package
              ->Select("SELECT `Action` FROM `" + common::ToUtf8(run.ui_sequence) +
                       "` WHERE `Action` = 'ExecuteAction' AND `Sequence` > 0")
              .empty();
}

bool IsAdministrative(const PropertyAssignments& command_line) {
  for (const auto& [name, value] : command_line)
    if (name == u"ACTION") return common::EqualsNoCase(value, u"ADMIN");
  return false;
}

// An administrative installation runs the Admin sequences: it lays out an
// image and leaves the machine's products alone.
void ChooseSequences(InstallRun& run, const PropertyAssignments& command_line) {
  if (!IsAdministrative(command_line)) return;
  run.ui_sequence = u"AdminUISequence";
  run.execute_sequence = u"AdminExecuteSequence";
}

// A nested installation runs inside the one of `parent`, which already
// holds the lock and keeps or undoes the nested one's changes with its own.
win::UINT RunInstallation(const std::shared_ptr<InstallRun>& run, const PropertyAssignments& command_line,
                          Session* parent) {
  const bool nested = parent != nullptr;
  ChooseSequences(*run, command_line);
  const bool runs_ui_sequence =
      RunsUserInterfaceSequence(run->ui_level) && run->package->HasTable(common::ToUtf8(run->ui_sequence));
  std::unique_ptr<ExecutionLock> lock;
  if (!nested && ReachesExecutePhase(*run, runs_ui_sequence)) {
    lock = ExecutionLock::TryAcquire();
    if (!lock) {
      run->log.Line(u"Another installation is in progress.");
      return win::ERROR_INSTALL_ALREADY_RUNNING;
    }
    // Files of an installation that died half-way are put back first.
    RecoverInterruptedFileChanges();
  }
  std::u16string refusal;
  if (const win::UINT version = IsAdministrative(command_line)
                                    ? win::ERROR_SUCCESS
                                    : CheckInstalledVersion(*run->package, command_line, &refusal);
      version != win::ERROR_SUCCESS) {
    run->log.Line(refusal);
    return version;
  }
  run->initial = InitialProperties(*run, command_line);
  run->ui = MakeHandler(*run, run->ui_level);
  auto client = std::make_shared<Session>(run, LogSide::Client);
  client->Props() = run->initial;
  client->Log().EngineLine(LogSide::Client, u"Original package ==> " + run->package_path);

  win::UINT result;
  if (runs_ui_sequence)
    result = RunSequence(*client, run->ui_sequence, true);
  else
    result = RunExecuteSequence(*client);
  // Committed while the lock is still held: the changes are part of the
  // execute phase.  A successful nested installation's changes wait for its
  // parent's end.
  if (parent && result == win::ERROR_SUCCESS)
    AdoptFileChanges(*parent, *run);
  else if (FinishFileChanges(*run, result == win::ERROR_SUCCESS) != win::ERROR_SUCCESS &&
           result == win::ERROR_SUCCESS) {
    run->log.Line(u"The installation's file changes could not be committed.");
    result = win::ERROR_INSTALL_FAILURE;
  }
  result = WithRestartRequest(*run, client->Property(u"REBOOT"), result);
  LogOutcome(*client, result);
  return result;
}

}  // namespace
}  // namespace winhost::engine

namespace win {

UINT MsiEnableLogW(DWORD mode, LPCWSTR file, DWORD attributes) {
  winhost::engine::LogSettings settings;
  if (file && *file) {
    if (mode == 0) return ERROR_INVALID_PARAMETER;
    settings.mode = mode;
    settings.file = winhost::HostPath(file);
    settings.attributes = attributes;
  }
  winhost::engine::SetLogSettings(settings);
  return ERROR_SUCCESS;
}

INSTALLUILEVEL MsiSetInternalUI(INSTALLUILEVEL level, HWND* window) {
  using namespace winhost::engine;
  std::lock_guard guard(ui_lock);
  const INSTALLUILEVEL previous = ui_level_value;
  const int base = level & kUiLevelMask;
  if ((level & ~(kUiLevelMask | kUiLevelFlags)) != 0 || base > INSTALLUILEVEL_FULL) return INSTALLUILEVEL_NOCHANGE;
  if (window) std::swap(*window, owner_window);
  if (base == INSTALLUILEVEL_NOCHANGE) return previous;
  ui_level_value = base == INSTALLUILEVEL_DEFAULT ? static_cast<INSTALLUILEVEL>(INSTALLUILEVEL_BASIC | (level & kUiLevelFlags))
                                                  : level;
  return previous;
}

namespace {

// The package's full path: its folder is the installation's source, which
// a relative path would lose for later repairs.
std::u16string FullPath(LPCWSTR path) {
  WCHAR full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(path, MAX_PATH * 4, full, nullptr);
  return length == 0 || length >= MAX_PATH * 4 ? std::u16string(path) : std::u16string(full, length);
}

UINT InstallProduct(LPCWSTR package_path, std::u16string_view command_line, winhost::engine::Session* parent) {
  const bool nested = parent != nullptr;
  using namespace winhost::engine;
  if (!package_path || !*package_path) return ERROR_INVALID_PARAMETER;
  const auto assignments = ParseCommandLine(command_line);
  if (!assignments) return ERROR_INVALID_COMMAND_LINE;
  auto run = std::make_shared<InstallRun>();
  run->package_path = FullPath(package_path);
  // A nested installation is silent and adds its lines to the log in use.
  run->ui_level = nested ? INSTALLUILEVEL_NONE : CurrentUiLevel();
  LogSettings log_settings = CurrentLogSettings();
  if (nested) log_settings.attributes |= INSTALLLOGATTRIBUTES_APPEND;
  run->log.Open(log_settings);
  UINT open_error = ERROR_SUCCESS;
  run->package = Package::Open(winhost::HostPath(package_path), &open_error);
  if (!run->package) {
    run->log.Line(u"The package " + run->package_path +
                  (open_error == ERROR_INSTALL_PACKAGE_OPEN_FAILED ? u" cannot be opened." : u" is not an installer database."));
    run->log.Close();
    return open_error;
  }
  // The command line as the caller gave it, blanks and quotes included.
  run->log.EngineLine(LogSide::Client, u"Command line ==> " + std::u16string(command_line));
  const UINT result = RunInstallation(run, *assignments, parent);
  run->log.Close();
  return result;
}

}  // namespace

UINT MsiInstallProductW(LPCWSTR package_path, LPCWSTR command_line) {
  try {
    return InstallProduct(package_path, common::View(command_line), nullptr);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;  // no exception leaves the installer
  }
}

}  // namespace win

namespace winhost::engine {

win::UINT RunNestedInstallation(Session& parent, const std::u16string& package_path,
                                std::u16string_view command_line) {
  try {
    return win::InstallProduct(package_path.c_str(), command_line, &parent);
  } catch (...) {
    return win::ERROR_INSTALL_FAILURE;
  }
}

}  // namespace winhost::engine
