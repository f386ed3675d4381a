// The winhost tool's subcommands register themselves here, one file each:
//
//   static const winhost_tool::Registration kProducts{
//       {"products", "winhost products", "list the installed products", kHelp, &RunProducts}};
#pragma once

#include <vector>

namespace winhost_tool {

struct Subcommand {
  const char* name;
  const char* usage;    ///< one line: how it is called
  const char* summary;  ///< a few words: what it is for, in the list of commands
  /// What `winhost help NAME` prints after the usage line: what it does, its
  /// options and its exit status.
  const char* help;
  /// argv[0] is the subcommand's name; returns the process exit code.
  int (*run)(int argc, char** argv);
};

struct Registration {
  explicit Registration(const Subcommand& subcommand);
};

/// Every registered subcommand, in the order they registered.
const std::vector<Subcommand>& Subcommands();
const Subcommand* FindSubcommand(const char* name);

/// The exit status of a command line that cannot be read.
constexpr int kUsageExit = 2;

}  // namespace winhost_tool
