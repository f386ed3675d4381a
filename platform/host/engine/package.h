// The engine's view of the package being installed: the database opened
// read-only, with the lookups the engine makes over and over (error
// templates, action texts, Binary rows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msi/database.h"

namespace winhost::engine {

class Package {
 public:
  /// Opens the package at a host path: ERROR_INSTALL_PACKAGE_OPEN_FAILED
  /// (1619) when the file cannot be read, ERROR_INSTALL_PACKAGE_INVALID
  /// (1620) when it is not an installer database.
  static std::shared_ptr<Package> Open(const std::string& host_path, win::UINT* error);

  const std::string& HostPath() const { return host_path_; }
  const std::shared_ptr<msi::Database>& Database() const { return database_; }

  bool HasTable(std::string_view table) const;
  /// Rows of a SELECT; empty when the table is missing or the query fails
  /// (`error` tells which, when given).
  std::vector<msi::Record> Select(std::string_view sql, const msi::Record* parameters = nullptr,
                                  win::UINT* error = nullptr) const;
  /// The first row of a SELECT with one text parameter.
  std::optional<msi::Record> SelectOne(std::string_view sql, std::u16string_view parameter) const;

  /// The Error table's template for a message number; nullopt when absent.
  std::optional<std::u16string> ErrorTemplate(int number) const;
  /// The ActionText row of an action: description and template.
  struct ActionText {
    std::u16string description;
    std::u16string message_template;
  };
  std::optional<ActionText> ActionTextOf(std::u16string_view action) const;
  /// The data of a Binary row.
  std::optional<std::vector<std::uint8_t>> BinaryData(std::u16string_view name) const;
  bool IsDialog(std::u16string_view name) const;
  /// Whether the summary's Template names a 64-bit platform ("x64;1033",
  /// "Intel64;...", "Arm64;..."): only such a package writes 64-bit
  /// components where 64-bit programs look.
  bool Is64Bit() const;

 private:
  Package(std::string host_path, std::shared_ptr<msi::Database> database)
      : host_path_(std::move(host_path)), database_(std::move(database)) {}

  std::string host_path_;
  std::shared_ptr<msi::Database> database_;
  std::set<std::string, std::less<>> tables_;  ///< read once: the engine only reads
};

}  // namespace winhost::engine
