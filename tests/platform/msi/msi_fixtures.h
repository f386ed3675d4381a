// Test packages: small .msi files made by wixl at test time, and what the
// reference tools (msiinfo) read back from a file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace msi_fixtures {

struct PackageSpec {
  std::string product_code = "{11111111-2222-3333-4444-555555555555}";
  std::string name = "Sample";
  std::string version = "1.2.3.4";
  std::vector<std::pair<std::string, std::string>> properties = {{"EXISTING", "old"}};
};

/// Builds `folder`/`file` with wixl; fails the calling test when wixl fails.
std::string MakePackage(const std::string& folder, const std::string& file, const PackageSpec& spec = {});

/// `msiinfo export FILE TABLE`: the table as tab-separated text.
std::string ExportTable(const std::string& file, const std::string& table);
/// The rows of an exported Property table, as name=value lines sorted.
std::vector<std::string> PropertyRows(const std::string& file);
/// The package code (summary property 9) as `msiinfo suminfo` reads it.
std::string PackageCodeOf(const std::string& file);

}  // namespace msi_fixtures
