// `winhost atoms`: the global atom table of this machine, one JSON object per
// atom: {"atom":49152,"name":"...","count":1}.
#include <cstdio>
#include <string>

#include "atoms/atom_table.h"
#include "common/text.h"
#include "tools/subcommand.h"

namespace {

std::string JsonText(const std::string& utf8) {
  std::string out;
  for (const unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// argc counts the subcommand's own name, so a bare "winhost atoms" is argc 1 and any further
// argument is a usage error.
int RunAtoms(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: winhost atoms\n");
    return 2;
  }
  // Each name is turned into UTF-8 before it is escaped, and the atom and its count are printed as
  // unsigned decimals.
  for (const auto& entry : winhost::ListAtoms())
    std::printf("{\"atom\":%u,\"name\":\"%s\",\"count\":%u}\n", static_cast<unsigned>(entry.atom),
                JsonText(common::ToUtf8(entry.name)).c_str(), static_cast<unsigned>(entry.count));
  return 0;
}

constexpr char kHelp[] =
    "Lists the global atom table of this machine (shared by the processes of one\n"
    "user), one JSON object a line: {\"atom\":49152,\"name\":\"...\",\"count\":1}.\n"
    "\n"
    "exit status:\n"
    "  0  the table was listed\n"
    "  2  the command line is wrong\n";

const winhost_tool::Registration kAtoms{{"atoms", "winhost atoms", "list the global atoms", kHelp, &RunAtoms}};

}  // namespace
