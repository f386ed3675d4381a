// winhost uninstall [--log FILE] PRODUCTCODE
// Removes an installed product through its cached package and exits with
// the installer's result code.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"
#include "tools/subcommand.h"
#include "win/errors.h"
#include "win/msi.h"

namespace winhost_tool {
namespace {

// The same log mode that winhost install passes.
constexpr win::DWORD kVerboseLogMode = 0x1C4F;
constexpr char kUsage[] = "winhost uninstall [--log FILE] PRODUCTCODE";

int RunUninstall(int argc, char** argv) {
  const char* log_file = nullptr;
  int i = 1;
  // --log is recognised only as the first argument and only when something follows it; i then
  // points past FILE. With "uninstall --log x.log {GUID}", argc is 4 and i becomes 3. With
  // "uninstall --log {GUID}", the GUID is taken as the log file, i becomes 3, and the check below
  // fails.
  if (i + 1 < argc && std::strcmp(argv[i], "--log") == 0) log_file = argv[++i], ++i;
  // Exactly one argument, the product code, must be left.
  if (i + 1 != argc) {
    std::fprintf(stderr, "usage: %s\n", kUsage);
    return static_cast<int>(win::ERROR_INVALID_COMMAND_LINE);
  }
  if (log_file) {
    const std::u16string file = common::FromUtf8(log_file);
    win::MsiEnableLogW(kVerboseLogMode, file.c_str(), win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
  }
  // Removal never shows a user interface; there is no --ui here.
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
  const std::u16string code = common::FromUtf8(argv[i]);
  // INSTALLSTATE_ABSENT asks for the whole product to be removed.
  const win::UINT result = win::MsiConfigureProductW(code.c_str(), 0, win::INSTALLSTATE_ABSENT);
  // The exit status keeps only the low byte of the code; say it in full.
  if (result != win::ERROR_SUCCESS) std::fprintf(stderr, "winhost uninstall: result %u\n", result);
  // The full code is returned, and the exit status keeps its low byte.
  return static_cast<int>(result);
}

constexpr char kHelp[] =
    "Removes the installed product PRODUCTCODE (its {GUID}) through the package\n"
    "cached when it was installed, without any user interface.\n"
    "\n"
    "options:\n"
    "  --log FILE        write the installer's verbose log to FILE\n"
    "\n"
    "exit status:\n"
    "  the installer's result code, as far as an exit status can carry it: its\n"
    "  low byte.  0 success; 1602 (cancelled) exits 66, 1603 (failed) 67, 1605\n"
    "  (no such product installed) 69, 1618 (another installation runs) 82,\n"
    "  3010 (success, restart required) 194; a command line it cannot read is\n"
    "  1639 and exits 103.  When the result is not 0, standard error says it in\n"
    "  full: 'winhost uninstall: result N'.\n";

const Registration kUninstall{{"uninstall", kUsage, "remove an installed product", kHelp, &RunUninstall}};

}  // namespace
}  // namespace winhost_tool
