// Builds test packages with wixl and installs them with winhost.
#include "tests/custom_actions/session/action_package.h"

#include <fstream>
#include <sstream>

namespace action_tests {
namespace {

// Escapes the characters that would break element text or a double-quoted attribute; apostrophes
// stay as they are because every attribute here is written in double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Immediate library calls run between CostFinalize (1000) and InstallValidate (1400).
constexpr int kFirstSequence = 1010;

// Writes the package source: one product with one empty component in one feature, the library path
// in MSIDOWNLOAD2, the extra properties, and for each step a property setter followed by an
// immediate library call.
std::string Wxs(const Package& package) {
  // The property holds the library's absolute build path, while the Binary rows name the copies
  // that BuildPackage places next to the source.
  const std::string library = test_support::BuildDir() + "/lib/MsiDownload2.so";
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    << "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
    << " <Product Id=\"" << package.product_code << "\" Name=\"" << Escape(package.product_name)
    << "\" Language=\"1033\" Version=\"1.0.0\" Manufacturer=\"Tessaly\""
    << " UpgradeCode=\"{6C1B5F0E-6A51-4A43-9C1D-6B2F1B7E0A12}\">\n"
    << "  <Package InstallerVersion=\"200\" Compressed=\"yes\" />\n"
    << "  <Binary Id=\"Download2\" SourceFile=\"MsiDownload2.so\" />\n"
    << "  <Binary Id=\"Caller\" SourceFile=\"export_caller.so\" />\n"
    << "  <Property Id=\"MSIDOWNLOAD2\" Value=\"" << Escape(library) << "\" />\n";
  // Only the values are escaped; property names go in as given.
  for (const auto& [name, value] : package.properties)
    x << "  <Property Id=\"" << name << "\" Value=\"" << Escape(value) << "\" />\n";
  for (std::size_t i = 0; i < package.steps.size(); ++i) {
    const Step& step = package.steps[i];
    // A CustomAction with Property and Value sets that property when it runs, which hands the call
    // its data; Return check makes a failing call fail the install, and ignore lets the install go
    // on.
    x << "  <CustomAction Id=\"Data" << i << "\" Property=\"" << step.data_property << "\" Value=\""
      << Escape(step.data) << "\" Impersonate=\"yes\" />\n"
      << "  <CustomAction Id=\"Call" << i << "\" BinaryKey=\"" << (step.through_caller ? "Caller" : "Download2")
      << "\" DllEntry=\"" << step.entry
      << "\" Execute=\"immediate\" Impersonate=\"yes\" Return=\"" << (step.check ? "check" : "ignore") << "\" />\n";
  }
  x << "  <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
    << "   <Component Id=\"Empty\" Guid=\"{6C1B5F0E-6A51-4A43-9C1D-6B2F1B7E0A13}\"></Component>\n"
    << "  </Directory>\n"
    << "  <Feature Id=\"Main\" Level=\"1\"><ComponentRef Id=\"Empty\" /></Feature>\n"
    << "  <InstallExecuteSequence>\n";
  for (std::size_t i = 0; i < package.steps.size(); ++i) {
    const Step& step = package.steps[i];
    // Each step takes two sequence numbers, the setter and then the call: step 0 gets 1010 and
    // 1011, step 1 gets 1012 and 1013, and a 196th step would reach 1400.
    const int sequence = kFirstSequence + static_cast<int>(i) * 2;
    // Both actions share the step's condition, so a false condition skips the setter and the call
    // alike.
    x << "   <Custom Action=\"Data" << i << "\" Sequence=\"" << sequence << "\">" << Escape(step.condition)
      << "</Custom>\n"
      << "   <Custom Action=\"Call" << i << "\" Sequence=\"" << sequence + 1 << "\">" << Escape(step.condition)
      << "</Custom>\n";
  }
  x << "  </InstallExecuteSequence>\n </Product>\n</Wix>\n";
  return x.str();
}

}  // namespace

// Packs every call into one property value, entry and data joined by '#' and calls by '^^', and
// runs them through the caller library; for example {A,x},{B,y} gives A#x^^B#y.
Step CallExports(const std::vector<std::pair<std::string, std::string>>& calls, std::string condition) {
  Step step;
  step.entry = "CallExports";
  step.data_property = "ExportCalls";
  step.through_caller = true;
  step.condition = std::move(condition);
  for (const auto& [entry, data] : calls) {
    if (!step.data.empty()) step.data += "^^";
    step.data += entry + "#" + data;
  }
  return step;
}

// Returns the path of the built package, or an empty string after putting the tool output or the
// failing query in *error when error is given.
std::string BuildPackage(const test_support::TempDir& folder, const Package& package, std::string* error) {
  // wixl takes Binary files relative to the source, never absolute paths.
  test_support::WriteFile(folder / "MsiDownload2.so", test_support::ReadFile(test_support::BuildDir() + "/lib/MsiDownload2.so"));
  const std::string caller = test_support::BuildDir() + "/tests/export_caller.so";
  // When the caller library was not built, a placeholder file is written so that its Binary row
  // still finds a file.
  test_support::WriteFile(folder / "export_caller.so",
                          test_support::FileExists(caller) ? test_support::ReadFile(caller) : std::string("none"));
  const std::string source = folder / "package.wxs";
  const std::string target = folder / "package.msi";
  test_support::WriteFile(source, Wxs(package));
  // A zero exit code without the output file still counts as a failure.
  const auto built = test_support::Run({"/usr/bin/wixl", "-o", target, source});
  if (built.exit_code != 0 || !test_support::FileExists(target)) {
    if (error) *error = built.output;
    return "";
  }
  // Only what the tests need: like the download package, these packages
  // register nothing, so the product's own standard actions after
  // InstallInitialize (folders, registration) go.  One row at a time: a
  // DELETE over a range leaves rows behind in the database library.
  std::vector<std::string> queries;
  for (const char* action : {"ProcessComponents", "UnpublishFeatures", "RemoveFiles", "RemoveFolders",
                             "CreateFolders", "InstallFiles", "RegisterUser", "RegisterProduct",
                             "PublishFeatures", "PublishProduct"})
    queries.push_back(std::string("DELETE FROM `InstallExecuteSequence` WHERE `Action` = '") + action + "'");
  // The package's own queries run after the deletions, in the order given.
  queries.insert(queries.end(), package.sql.begin(), package.sql.end());
  for (const std::string& query : queries) {
    // Each query is a separate run of the database tool; the first failure stops the loop and
    // leaves the partly edited package on disk.
    const auto changed = test_support::Run({"/usr/bin/msibuild", target, "-q", query});
    if (changed.exit_code != 0) {
      if (error) *error = query + ": " + changed.output;
      return "";
    }
  }
  return target;
}

// A trailing carriage return is removed from each line, so CRLF line ends neither show in the
// results nor affect the match.
std::vector<std::string> InstallResult::LinesWith(const std::string& text) const {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Collects every "Property(S): name = value" line into a map; a name logged more than once keeps
// its last value, and only the first " = " splits, so "X = a = b" maps X to "a = b".
std::map<std::string, std::string> ExecutePropertyDump(const std::string& log) {
  static const std::string kPrefix = "Property(S): ";
  std::map<std::string, std::string> properties;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto at = line.find(kPrefix);
    if (at == std::string::npos) continue;
    const std::string entry = line.substr(at + kPrefix.size());
    const auto equals = entry.find(" = ");
    if (equals == std::string::npos) continue;
    properties[entry.substr(0, equals)] = entry.substr(equals + 3);
  }
  return properties;
}

Machine::Machine() = default;

std::vector<std::string> Machine::Environment() const {
  // Each machine has its own root, cache and temporary folder; the UI mode, the C locale and the
  // five-second stall and connect timeouts are the same for every install.
  return {"WINHOST_ROOT=" + root_.path(), "TMPDIR=" + temp_.path(), "WINHOST_UI=script", "LC_ALL=C",
          "XDG_CACHE_HOME=" + root_.path() + "/cache",
          "WINHOST_STALL_TIMEOUT=5", "WINHOST_CONNECT_TIMEOUT=5"};
}

InstallResult Machine::Install(const std::string& package, const std::vector<std::string>& properties,
                               const std::vector<std::string>& extra_env, const std::string& ui_level) const {
  // runs_ counts the installs of this machine, so each run writes its own log (install1.log,
  // install2.log, ...); because Install is const, runs_ has to be mutable.
  const std::string log = logs_ / ("install" + std::to_string(++runs_) + ".log");
  std::vector<std::string> argv = {test_support::BuildDir() + "/bin/winhost", "install", "--log", log};
  // The UI flag is passed only when a level is given.
  if (!ui_level.empty()) argv.insert(argv.end(), {"--ui", ui_level});
  argv.push_back(package);
  // Properties follow the package path on the command line.
  argv.insert(argv.end(), properties.begin(), properties.end());
  std::vector<std::string> env = Environment();
  // Extra variables come after the defaults.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  InstallResult result;
  const auto run = test_support::Run(argv, env);
  result.exit_code = run.exit_code;
  result.output = run.output;
  // A run that wrote no log leaves the log and the properties empty; the exit code and output are
  // kept in either case.
  if (test_support::FileExists(log)) result.log = test_support::ReadFile(log);
  result.properties = ExecutePropertyDump(result.log);
  return result;
}

}  // namespace action_tests
