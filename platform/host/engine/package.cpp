// Reading the package's tables for the engine.
#include "engine/package.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/text.h"

namespace winhost::engine {

// The probe descriptor is closed at once; libmsi opens the path again by itself, so the probe only
// decides which of the two error codes the caller gets.
std::shared_ptr<Package> Package::Open(const std::string& host_path, win::UINT* error) {
  // A file we cannot read is "cannot be opened"; one we can read that libmsi
  // refuses is "not a valid package".
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = win::ERROR_INSTALL_PACKAGE_OPEN_FAILED;
    return nullptr;
  }
  ::close(fd);
  // Whatever code libmsi puts in open_error, the caller sees only ERROR_INSTALL_PACKAGE_INVALID.
  win::UINT open_error = win::ERROR_SUCCESS;
  auto database = msi::Database::Open(host_path, msi::OpenMode::ReadOnly, &open_error);
  if (!database) {
    *error = win::ERROR_INSTALL_PACKAGE_INVALID;
    return nullptr;
  }
  *error = win::ERROR_SUCCESS;
  // The constructor is private, so std::make_shared cannot reach it and the shared_ptr is built
  // from new.
  std::shared_ptr<Package> package(new Package(host_path, std::move(database)));
  // The table names are read once and kept as UTF-8, so HasTable answers without a query; this
  // matches the read-only open, under which no table can appear later.
  for (const msi::Record& row : package->Select("SELECT `Name` FROM `_Tables`"))
    package->tables_.insert(common::ToUtf8(row.Text(1)));
  return package;
}

// The set's std::less<> comparator is transparent, so find takes the string_view without building
// a std::string.
bool Package::HasTable(std::string_view table) const { return tables_.find(table) != tables_.end(); }

std::vector<msi::Record> Package::Select(std::string_view sql, const msi::Record* parameters, win::UINT* error) const {
  msi::QueryResult result = database_->Run(sql, parameters);
  // error gets ERROR_SUCCESS on success too, so a caller can tell a failed query from one that
  // matched no rows; the returned vector is empty in both cases.
  if (error) *error = result.error;
  if (result.error != win::ERROR_SUCCESS) return {};
  return std::move(result.rows);
}

// Binds the parameter as the text of field 1, for the single ? in sql; rows after the first are
// dropped, and a failing query gives nullopt just as no match does.
std::optional<msi::Record> Package::SelectOne(std::string_view sql, std::u16string_view parameter) const {
  msi::Record parameters(1);
  parameters.SetText(1, std::u16string(parameter));
  std::vector<msi::Record> rows = Select(sql, &parameters);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::optional<std::u16string> Package::ErrorTemplate(int number) const {
  // Checking for the table first means no query runs against a package without an Error table.
  if (!HasTable("Error")) return std::nullopt;
  msi::Record parameters(1);
  // The number is bound as an integer, not as text.
  parameters.SetInteger(1, number);
  std::vector<msi::Record> rows = Select("SELECT `Message` FROM `Error` WHERE `Error` = ?", &parameters);
  // A row whose Message is null counts as absent, the same as no row.
  if (rows.empty() || rows.front().IsNull(1)) return std::nullopt;
  return rows.front().Text(1);
}

std::optional<Package::ActionText> Package::ActionTextOf(std::u16string_view action) const {
  if (!HasTable("ActionText")) return std::nullopt;
  auto row = SelectOne("SELECT `Description`, `Template` FROM `ActionText` WHERE `Action` = ?", action);
  if (!row) return std::nullopt;
  return ActionText{row->Text(1), row->Text(2)};
}

std::optional<std::vector<std::uint8_t>> Package::BinaryData(std::u16string_view name) const {
  if (!HasTable("Binary")) return std::nullopt;
  auto row = SelectOne("SELECT `Data` FROM `Binary` WHERE `Name` = ?", name);
  if (!row) return std::nullopt;
  // Only a field holding msi::StreamData yields bytes; any other alternative in the field gives
  // nullopt.
  if (const auto* stream = std::get_if<msi::StreamData>(&row->At(1))) return stream->bytes;
  return std::nullopt;
}

bool Package::IsDialog(std::u16string_view name) const {
  // The && short-circuits, so no query runs when the package has no Dialog table.
  return HasTable("Dialog") && SelectOne("SELECT `Dialog` FROM `Dialog` WHERE `Dialog` = ?", name).has_value();
}

bool Package::Is64Bit() const {
  // Summary property 7 is the Template, "platform;languages"; for "x64;1033" the platform is
  // "x64".
  const std::u16string summary_template = database_->Summary(7).text;
  // find gives npos when there is no ';', and substr(0, npos) keeps the whole string, so a bare
  // "Intel64" still matches.
  const std::u16string platform = summary_template.substr(0, summary_template.find(u';'));
  // Case is ignored, so "X64" and "amd64" count too; "Intel;1033" or an empty platform gives
  // false.
  for (const std::u16string_view name : {u"x64", u"Intel64", u"Arm64", u"AMD64"})
    if (common::EqualsNoCase(platform, name)) return true;
  return false;
}

}  // namespace winhost::engine
