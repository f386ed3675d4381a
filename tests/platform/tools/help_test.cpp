// `winhost --help`, `winhost help COMMAND` and `winhost COMMAND --help`:
// what each command does, its options and its exit status, exit 0; and
// the exit statuses the help states are the ones the commands give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using test_support::ProcessResult;

std::string Winhost() { return test_support::BuildDir() + "/bin/winhost"; }

class ToolHelpTest : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), Winhost());
    return test_support::Run(arguments, {"WINHOST_ROOT=" + machine_.path(), "WINHOST_UI=script"});
  }
  test_support::TempDir machine_;
};

struct CommandHelp {
  const char* name;
  std::vector<std::string> says;  ///< besides its usage line and "exit status:"
};

const CommandHelp kCommands[] = {
    {"install",
     {"--log FILE", "--ui LEVEL", "PROPERTY=VALUE", "low byte", "1603 (failed) 67", "'winhost install: result N'"}},
    {"uninstall", {"--log FILE", "PRODUCTCODE", "low byte", "1603 (failed) 67", "'winhost uninstall: result N'"}},
    {"verify", {"{\"status\":", "0  FILE is signed and verified", "1  it is not"}},
    {"products", {"--details", "LocalPackage", "1  a damaged product registration"}},
    {"atoms", {"\"count\""}},
    {"hold-mutex", {"NAME", "COMMAND's own exit status", "127"}},
    {"help", {"COMMAND"}},
};

TEST_F(ToolHelpTest, EveryCommandSaysWhatItDoesAndHowItExits) {
  for (const CommandHelp& command : kCommands) {
    const ProcessResult help = Run({"help", command.name});
    EXPECT_EQ(help.exit_code, 0) << command.name;
    EXPECT_EQ(help.output.rfind(std::string("usage: winhost ") + command.name, 0), 0u) << help.output;
    EXPECT_NE(help.output.find("\nexit status:\n"), std::string::npos) << help.output;
    for (const std::string& text : command.says)
      EXPECT_NE(help.output.find(text), std::string::npos) << command.name << " lacks " << text << ":\n" << help.output;
    for (const char* asking : {"--help", "-h"}) {
      const ProcessResult asked = Run({command.name, asking});
      EXPECT_EQ(asked.exit_code, 0) << command.name << " " << asking;
      EXPECT_EQ(asked.output, help.output) << command.name << " " << asking;
    }
  }
}

TEST_F(ToolHelpTest, OverviewListsTheCommands) {
  const ProcessResult overview = Run({"--help"});
  EXPECT_EQ(overview.exit_code, 0);
  EXPECT_EQ(overview.output.rfind("usage: winhost COMMAND", 0), 0u) << overview.output;
  EXPECT_NE(overview.output.find("WINHOST_ROOT"), std::string::npos);
  for (const CommandHelp& command : kCommands)
    EXPECT_NE(overview.output.find(std::string("\n  ") + command.name + " "), std::string::npos)
        << command.name << " missing from:\n" << overview.output;
  for (const std::vector<std::string>& same : {std::vector<std::string>{"-h"}, std::vector<std::string>{"help"}}) {
    const ProcessResult again = Run(same);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.output, overview.output);
  }
}

struct Misuse {
  std::vector<std::string> arguments;
  int exit_code;
  const char* says;
};

TEST_F(ToolHelpTest, MisuseIsNamedAndExitsAsTheHelpSays) {
  const Misuse cases[] = {
      {{}, 2, "Run 'winhost --help'"},
      {{"nosuch"}, 2, "unknown command 'nosuch'"},
      {{"help", "nosuch"}, 2, "unknown command 'nosuch'"},
      {{"help", "install", "verify"}, 2, "usage: winhost help"},
      {{"install"}, 103, "usage: winhost install"},
      {{"install", "--ui", "loud", "x.msi"}, 103, "usage: winhost install"},
      {{"uninstall"}, 103, "usage: winhost uninstall"},
      {{"verify"}, 2, "usage: winhost verify"},
      {{"products", "--all"}, 2, "usage: winhost products"},
      {{"atoms", "now"}, 2, "usage: winhost atoms"},
      {{"hold-mutex", "name"}, 2, "usage: winhost hold-mutex"},
  };
  for (const Misuse& c : cases) {
    const ProcessResult result = Run(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    EXPECT_EQ(result.exit_code, c.exit_code) << shown << "\n" << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << shown << "\n" << result.output;
  }
}

TEST_F(ToolHelpTest, AFailedInstallationExitsWithTheLowByteAndSaysTheWholeCode) {
  // A package that is not there: 1619, whose low byte is 83.
  const ProcessResult result = Run({"install", machine_ / "absent.msi"});
  EXPECT_EQ(result.exit_code, 1619 & 0xFF);
  EXPECT_NE(result.output.find("winhost install: result 1619"), std::string::npos) << result.output;
  const ProcessResult removal = Run({"uninstall", "{00000000-0000-0000-0000-000000000000}"});
  EXPECT_EQ(removal.exit_code, 1605 & 0xFF);
  EXPECT_NE(removal.output.find("winhost uninstall: result 1605"), std::string::npos) << removal.output;
}

}  // namespace
