// winhost install [--log FILE] [--ui none|basic|full] PACKAGE [PROPERTY=VALUE...]
// Installs a package like the platform's own installer command and exits
// with the installer's result code.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "tools/subcommand.h"
#include "win/errors.h"
#include "win/msi.h"

namespace winhost_tool {
namespace {

// Maps a --ui name to its installer UI level. Lookup is a linear strcmp over kUiLevels.
struct UiLevelName {
  const char* name;
  win::INSTALLUILEVEL level;
};
constexpr UiLevelName kUiLevels[] = {
    {"none", win::INSTALLUILEVEL_NONE}, {"basic", win::INSTALLUILEVEL_BASIC}, {"full", win::INSTALLUILEVEL_FULL}};

// The same log mode that winhost uninstall passes, so both commands write the same kind of log.
constexpr win::DWORD kVerboseLogMode = 0x1C4F;

// One PROPERTY=VALUE argument in the command line's own quoting.
std::string Quoted(const std::string& assignment) {
  // An argument without '=' is passed on unchanged.
  const auto equals = assignment.find('=');
  if (equals == std::string::npos) return assignment;
  const std::string value = assignment.substr(equals + 1);
  // A non-empty value with no blank, tab or quote is left as it is. Otherwise the value is wrapped
  // in quotes and each inner quote is doubled: TARGETDIR=C:\My Apps becomes TARGETDIR="C:\My
  // Apps", A=x"y becomes A="x""y", and an empty B= becomes B="".
  if (!value.empty() && value.find_first_of(" \t\"") == std::string::npos) return assignment;
  std::string out = assignment.substr(0, equals + 1) + "\"";
  for (char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Exits with the installer's own code for an unreadable command line, not kUsageExit, so a usage
// error looks like any other installer result.
int Usage() {
  std::fprintf(stderr, "usage: winhost install [--log FILE] [--ui none|basic|full] PACKAGE [PROPERTY=VALUE...]\n");
  return static_cast<int>(win::ERROR_INVALID_COMMAND_LINE);
}

int RunInstall(int argc, char** argv) {
  const char* log_file = nullptr;
  win::INSTALLUILEVEL level = win::INSTALLUILEVEL_NONE;
  int i = 1;
  // Options are read only while an argument starts with "--". The first argument that does not is
  // PACKAGE. An unknown option, or --log or --ui with nothing after it, is a usage error.
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log_file = argv[++i];
    } else if (std::strcmp(argv[i], "--ui") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      bool known = false;
      for (const UiLevelName& entry : kUiLevels)
        if (std::strcmp(entry.name, name) == 0) level = entry.level, known = true;
      if (!known) return Usage();
    } else {
      return Usage();
    }
  }
  // There is no PACKAGE after the options.
  if (i >= argc) return Usage();
  const std::u16string package = common::FromUtf8(argv[i++]);
  std::string command_line;
  // The remaining PROPERTY=VALUE arguments are joined with single spaces, each one requoted by
  // Quoted.
  for (; i < argc; ++i) command_line += (command_line.empty() ? "" : " ") + Quoted(argv[i]);

  // Logging is switched on before the install call so that the log covers the whole run.
  if (log_file) {
    const std::u16string file = common::FromUtf8(log_file);
    win::MsiEnableLogW(kVerboseLogMode, file.c_str(), win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
  }
  // The UI level has to be set before MsiInstallProductW. Without --ui it stays at none.
  win::MsiSetInternalUI(level, nullptr);
  const std::u16string wide_command_line = common::FromUtf8(command_line);
  const win::UINT result = win::MsiInstallProductW(package.c_str(), wide_command_line.c_str());
  // The exit status keeps only the low byte of the code; say it in full.
  if (result != win::ERROR_SUCCESS) std::fprintf(stderr, "winhost install: result %u\n", result);
  // The full code is returned; the process exit status keeps only its low byte.
  return static_cast<int>(result);
}

constexpr char kHelp[] =
    "Installs the installer package PACKAGE on this machine, as the platform's own\n"
    "installer command does: PROPERTY=VALUE pairs set public properties, such as\n"
    "REMOVE=ALL (remove), REINSTALL=ALL REINSTALLMODE=vomus (repair), ACTION=ADMIN\n"
    "TARGETDIR=FOLDER (administrative installation).  A value with blanks or\n"
    "quotes is passed on quoted.\n"
    "\n"
    "options:\n"
    "  --log FILE        write the installer's verbose log to FILE\n"
    "  --ui LEVEL        the user interface: none (the default: nothing is shown),\n"
    "                    basic (message boxes and a progress line) or full (the\n"
    "                    package's own dialogs)\n"
    "\n"
    "exit status:\n"
    "  the installer's result code, as far as an exit status can carry it: its\n"
    "  low byte.  0 success; 1602 (cancelled) exits 66, 1603 (failed) 67, 1618\n"
    "  (another installation runs) 82, 1638 (another build is installed) 102,\n"
    "  3010 (success, restart required) 194; a command line it cannot read is\n"
    "  1639 and exits 103.  When the result is not 0, standard error says it in\n"
    "  full: 'winhost install: result N'.\n";

const Registration kInstall{{"install", "winhost install [--log FILE] [--ui none|basic|full] PACKAGE [PROPERTY=VALUE...]",
                             "install, repair or remove an installer package", kHelp, &RunInstall}};

}  // namespace
}  // namespace winhost_tool
