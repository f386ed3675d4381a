// Test packages made by wixl, read back by msiinfo.
#include "msi_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/test_support.h"

namespace msi_fixtures {

// Writes WiX source built from spec, runs wixl on it, deletes the source and returns the target
// path even when wixl failed. The EXPECT reports the failure with wixl's output but lets the
// caller go on.
std::string MakePackage(const std::string& folder, const std::string& file, const PackageSpec& spec) {
  std::ostringstream wxs;
  wxs << "<?xml version='1.0' encoding='utf-8'?>\n"
      << "<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>\n"
      << " <Product Id='" << spec.product_code << "' Name='" << spec.name << "' Language='1033' Version='"
      << spec.version << "' Manufacturer='Tessaly' UpgradeCode='{11111111-2222-3333-4444-666666666666}'>\n"
      << "  <Package InstallerVersion='200' Compressed='yes'/>\n";
  // One Property element per pair, in spec order; the default spec yields EXISTING=old.
  for (const auto& [name, value] : spec.properties) wxs << "  <Property Id='" << name << "' Value='" << value << "'/>\n";
  wxs << "  <Directory Id='TARGETDIR' Name='SourceDir'/>\n  <Feature Id='Main' Level='1'/>\n </Product>\n</Wix>\n";
  const std::string source = folder + "/" + file + ".wxs";
  const std::string target = folder + "/" + file;
  test_support::WriteFile(source, wxs.str());
  const auto result = test_support::Run({"/usr/bin/wixl", "-o", target, source});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The .wxs file is removed whether or not wixl succeeded; only the .msi stays in folder.
  std::remove(source.c_str());
  return target;
}

// A nonzero exit gives an empty string, so a missing table and an unreadable file look the same to
// callers.
std::string ExportTable(const std::string& file, const std::string& table) {
  const auto result = test_support::Run({"/usr/bin/msiinfo", "export", file, table});
  return result.exit_code == 0 ? result.output : "";
}

// Skips the three header lines of the export, strips a trailing CR and turns the first tab into
// '='. For example, "EXISTING\told" becomes "EXISTING=old", and a line without a tab is kept as it
// is. The rows are sorted so that checks do not depend on export order.
std::vector<std::string> PropertyRows(const std::string& file) {
  std::istringstream lines(ExportTable(file, "Property"));
  std::vector<std::string> rows;
  std::string line;
  for (int header = 0; std::getline(lines, line); ++header) {
    if (header < 3) continue;  // column names, types, table name
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto tab = line.find('\t');
    rows.push_back(tab == std::string::npos ? line : line.substr(0, tab) + "=" + line.substr(tab + 1));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Returns the rest of the first suminfo line that starts with the label, or "" when the tool
// prints no such line.
std::string PackageCodeOf(const std::string& file) {
  const auto result = test_support::Run({"/usr/bin/msiinfo", "suminfo", file});
  std::istringstream lines(result.output);
  std::string line;
  const std::string label = "Revision number (UUID): ";
  while (std::getline(lines, line))
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  return "";
}

}  // namespace msi_fixtures
