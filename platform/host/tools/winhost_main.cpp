// winhost: the host machine's own tool.  Dispatches to the registered
// subcommands.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/subcommand.h"

namespace winhost_tool {
namespace {

std::vector<Subcommand>& Subcommands() {
  static std::vector<Subcommand> all;
  return all;
}

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const auto& s : Subcommands()) std::fprintf(stderr, "  %s\n", s.usage);
  return 2;
}

}  // namespace

Registration::Registration(const Subcommand& subcommand) { Subcommands().push_back(subcommand); }

}  // namespace winhost_tool

int main(int argc, char** argv) {
  using namespace winhost_tool;
  if (argc < 2) return Usage();
  for (const auto& s : Subcommands())
    if (std::strcmp(s.name, argv[1]) == 0) return s.run(argc - 1, argv + 1);
  std::fprintf(stderr, "winhost: unknown command '%s'\n", argv[1]);
  return Usage();
}
