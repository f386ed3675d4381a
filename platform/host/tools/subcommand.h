// The winhost tool's subcommands register themselves here, one file each:
//
//   static const winhost_tool::Registration kProducts{
//       {"products", "winhost products", &RunProducts}};
#pragma once

namespace winhost_tool {

struct Subcommand {
  const char* name;
  const char* usage;  ///< one line, shown by `winhost` without arguments
  /// argv[0] is the subcommand's name; returns the process exit code.
  int (*run)(int argc, char** argv);
};

struct Registration {
  explicit Registration(const Subcommand& subcommand);
};

}  // namespace winhost_tool
