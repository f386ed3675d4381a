// `winhost help [COMMAND]`: the list of commands, or what one command does,
// its options and its exit status.
#include <cstdio>
#include <cstring>

#include "tools/subcommand.h"

namespace winhost_tool {
namespace {

constexpr char kOverview[] =
    "Shows and drives this host's substitute of a Windows machine: its installed\n"
    "products, its installer, its trust service, named mutexes and global atoms.\n"
    "The machine lives in the folder WINHOST_ROOT (by default $XDG_STATE_HOME/winhost,\n"
    "else ~/.local/state/winhost); WINHOST_TRUST_ROOTS adds trusted signing roots,\n"
    "WINHOST_UI and WINHOST_ANSWERS choose how boxes and dialogs are answered.\n";

// Commands appear in the order Subcommands() returns them. %-12s pads each name to 12 columns; a
// longer name is not cut and only pushes its summary right.
void PrintOverview() {
  std::printf("usage: winhost COMMAND [ARGUMENTS...]\n\n%s\ncommands:\n", kOverview);
  for (const Subcommand& s : Subcommands()) std::printf("  %-12s %s\n", s.name, s.summary);
  std::printf("\nRun 'winhost help COMMAND' (or 'winhost COMMAND --help') for a command's\n"
              "arguments, options and exit status.\n");
}

// argc counts "help" itself: 1 lists every command, 2 names one command, and more is a usage
// error. main also calls this with a made-up argv for --help and -h.
int RunHelpCommand(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: winhost help [COMMAND]\n");
    return kUsageExit;
  }
  if (argc == 1) {
    PrintOverview();
    return 0;
  }
  // The lookup is an exact, case-sensitive strcmp on the registered names.
  const Subcommand* command = FindSubcommand(argv[1]);
  if (!command) {
    std::fprintf(stderr, "winhost help: unknown command '%s'\nRun 'winhost --help' for the commands.\n", argv[1]);
    return kUsageExit;
  }
  // No newline is added after the help text, so every kHelp must end in its own newline.
  std::printf("usage: %s\n\n%s", command->usage, command->help);
  return 0;
}

constexpr char kHelp[] =
    "Without COMMAND, lists the commands; with one, says what it does, its\n"
    "options and its exit status.  'winhost --help' and 'winhost -h' do the same.\n"
    "\n"
    "exit status:\n"
    "  0  the help was shown\n"
    "  2  COMMAND is not a winhost command\n";

// main's RunHelp finds this command by the name "help", so renaming it breaks --help and -h.
const Registration kHelpCommand{{"help", "winhost help [COMMAND]", "show the commands, or what one of them does",
                                 kHelp, &RunHelpCommand}};

}  // namespace
}  // namespace winhost_tool
