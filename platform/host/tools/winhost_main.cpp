// winhost: the host machine's own tool.  Dispatches to the registered
// subcommands; `--help`, `-h` and `COMMAND --help` go to `help`.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/subcommand.h"

namespace winhost_tool {
namespace {

// A function-local static is built on first use. This lets the Registration objects in other
// files' static initializers push into it, whatever order those files are initialized in.
std::vector<Subcommand>& Registered() {
  static std::vector<Subcommand> all;
  return all;
}

bool AsksForHelp(const char* argument) { return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0; }

// Builds a null-terminated argv, as if "winhost help [COMMAND]" had been typed. argc is 1 with no
// command and 2 with one.
int RunHelp(const char* command) {
  const char* argv[] = {"help", command, nullptr};
  return FindSubcommand("help")->run(command ? 2 : 1, const_cast<char**>(argv));
}

}  // namespace

// Copies the Subcommand into the vector. Pointers from FindSubcommand stay valid only while no
// later registration makes the vector grow.
Registration::Registration(const Subcommand& subcommand) { Registered().push_back(subcommand); }

const std::vector<Subcommand>& Subcommands() { return Registered(); }

// A linear, exact strcmp match. It returns the first entry with that name, or null when there is
// none.
const Subcommand* FindSubcommand(const char* name) {
  for (const auto& s : Registered())
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

}  // namespace winhost_tool

int main(int argc, char** argv) {
  using namespace winhost_tool;
  if (argc < 2) {
    std::fprintf(stderr, "usage: winhost COMMAND [ARGUMENTS...]\nRun 'winhost --help' for the commands.\n");
    return kUsageExit;
  }
  // -h and --help are recognised only as the very first argument.
  if (AsksForHelp(argv[1])) return RunHelp(nullptr);
  const Subcommand* command = FindSubcommand(argv[1]);
  if (!command) {
    std::fprintf(stderr, "winhost: unknown command '%s'\nRun 'winhost --help' for the commands.\n", argv[1]);
    return kUsageExit;
  }
  // Only "COMMAND --help" or "COMMAND -h" with nothing after it goes to help. With any further
  // arguments, the command receives the flag itself.
  if (argc == 3 && AsksForHelp(argv[2])) return RunHelp(command->name);
  // Shifts argv so that the command sees its own name as argv[0].
  return command->run(argc - 1, argv + 1);
}
