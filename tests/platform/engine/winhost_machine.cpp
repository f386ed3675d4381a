// The machine of the component and path tests, driven through the winhost
// program as a user drives it.
#include "winhost_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "msi/database.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

// Single-quotes text for /bin/sh; each embedded quote becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Each ASSERT returns from this void function, so a failing statement skips the rest and the
// Commit; an empty list still opens the package and commits.
void RunSql(const std::string& package, const std::vector<std::string>& statements) {
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::Transact, &error);
  ASSERT_TRUE(database) << error;
  for (const std::string& sql : statements) ASSERT_EQ(database->Run(sql).error, 0u) << sql;
  ASSERT_EQ(database->Commit(), 0u);
}

// Collects every path below folder; the first iteration error ends the walk quietly, and the entry
// equal to skip is neither recorded nor descended into.
void List(const std::string& folder, const std::string& skip, std::set<std::string>& paths) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // A plain string comparison, so skip must be spelled exactly as the iterator spells the path,
    // e.g. parent + "/machine" without a trailing '/'.
    if (it->path().string() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(it->path().string());
  }
}

}  // namespace

// root_ and current_folder_ are built from parent_, and root_env_ from root_; this works because
// members are initialized in declaration order and parent_ and root_ are declared first. The
// variables stay set for the object's lifetime.
WinhostMachine::WinhostMachine()
    : root_(parent_ / "machine"),
      current_folder_(parent_ / "current"),
      root_env_("WINHOST_ROOT", root_),
      arch_env_("WINHOST_ARCH", "amd64"),
      ui_env_("WINHOST_UI", "script") {
  fs::create_directories(current_folder_);
}

std::string WinhostMachine::Build(const std::string& name, const std::string& product_content, bool x64,
                                  const std::vector<std::string>& sql) {
  const std::string wxs = "<?xml version='1.0' encoding='utf-8'?>\n"
                          "<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>\n" +
                          product_content + "</Wix>\n";
  test_support::WriteFile(packages_ / (name + ".wxs"), wxs);
  test_support::WriteFile(packages_ / "payload.txt", "payload\n");
  // wixl runs inside the packages folder so the relative names, payload.txt included, resolve
  // there; "-a x64" is added only when asked.
  const auto built = test_support::Run({"/bin/sh", "-c",
                                        "cd " + Quoted(packages_.path()) + " && /usr/bin/wixl " +
                                            (x64 ? "-a x64 " : "") + "-o " + Quoted(name + ".msi") + " " +
                                            Quoted(name + ".wxs")});
  // EXPECT rather than ASSERT, so a failed build is reported and RunSql still runs on whatever
  // path results.
  EXPECT_EQ(built.exit_code, 0) << built.output;
  const std::string package = packages_ / (name + ".msi");
  RunSql(package, sql);
  return package;
}

WinhostMachine::Result WinhostMachine::RunWinhost(std::vector<std::string> args) {
  // Each run gets its own numbered log (run1.log, run2.log, ...) in the packages folder, outside
  // the surroundings.
  const std::string log = packages_ / ("run" + std::to_string(++runs_) + ".log");
  // Puts --log just after the command word: {"install", pkg} becomes {"install", "--log", log,
  // pkg}.
  args.insert(args.begin() + 1, {"--log", log});
  // The cd makes relative paths resolve in the machine's current folder, and exec makes the
  // shell's status winhost's own.
  std::string command = "cd " + Quoted(current_folder_) + " && exec " + Quoted(test_support::BuildDir() + "/bin/winhost");
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const auto run = test_support::Run({"/bin/sh", "-c", command});
  // Falls back to the process output when winhost wrote no log, e.g. when it failed before opening
  // it.
  return {run.exit_code, test_support::FileExists(log) ? test_support::ReadFile(log) : run.output};
}

WinhostMachine::Result WinhostMachine::Install(const std::string& package, const std::vector<std::string>& properties) {
  std::vector<std::string> args{"install", package};
  args.insert(args.end(), properties.begin(), properties.end());
  return RunWinhost(args);
}

WinhostMachine::Result WinhostMachine::Uninstall(const std::string& product_code) {
  return RunWinhost({"uninstall", product_code});
}

std::string WinhostMachine::Products() {
  return test_support::Run({test_support::BuildDir() + "/bin/winhost", "products"}).output;
}

// parent_ holds both the machine's root and the current folder; leaving out root_ keeps the
// current folder and the Beside paths, while packages_ is a separate folder and never listed.
std::set<std::string> WinhostMachine::Surroundings() const {
  std::set<std::string> paths;
  List(parent_.path(), root_, paths);
  return paths;
}

std::string WinhostMachine::MachineValue(const std::string& key, const std::string& name,
                                         winhost::registry::View view) const {
  winhost::registry::Value value;
  if (winhost::registry::GetValue(winhost::registry::Root::LocalMachine, common::FromUtf8(key),
                                  common::FromUtf8(name), &value, view) != 0)
    return {};
  // Number values come back as "#" and the decimal, e.g. 5 as "#5"; other values as their text.
  return value.type == winhost::registry::REG_DWORD ? "#" + std::to_string(value.number) : common::ToUtf8(value.text);
}

}  // namespace engine_test
