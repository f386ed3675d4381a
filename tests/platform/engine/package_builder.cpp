// Writing test packages through the database layer.
#include "package_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/text.h"
#include "msi/database.h"

namespace test_package {
namespace {

// A table the builder knows: its name and the .idt-style column texts Row declares on first use.
struct StandardTable {
  const char* name;
  std::vector<std::string> columns;
};

const std::vector<StandardTable>& StandardTables() {
  // Built once on the first call and shared by every later call.
  static const std::vector<StandardTable> tables = {
      {"Property", {"Property s72*", "Value l0"}},
      {"CustomAction", {"Action s72*", "Type i2", "Source S72", "Target S255"}},
      {"InstallExecuteSequence", {"Action s72*", "Condition S255", "Sequence I2"}},
      {"InstallUISequence", {"Action s72*", "Condition S255", "Sequence I2"}},
      {"Binary", {"Name s72*", "Data v0"}},
      {"AppSearch", {"Property s72*", "Signature_ s72*"}},
      {"DrLocator", {"Signature_ s72*", "Parent S72*", "Path S255*", "Depth I2"}},
      {"RegLocator", {"Signature_ s72*", "Root i2", "Key s255", "Name S255", "Type I2"}},
      {"Signature",
       {"Signature s72*", "FileName s255", "MinVersion S20", "MaxVersion S20", "MinSize I4", "MaxSize I4",
        "MinDate I4", "MaxDate I4", "Languages S255"}},
      {"Directory", {"Directory s72*", "Directory_Parent S72", "DefaultDir l255"}},
      {"Component",
       {"Component s72*", "ComponentId S38", "Directory_ s72", "Attributes i2", "Condition S255", "KeyPath S72"}},
      {"Feature",
       {"Feature s38*", "Feature_Parent S38", "Title L64", "Description L255", "Display I2", "Level i2",
        "Directory_ S72", "Attributes i2"}},
      {"FeatureComponents", {"Feature_ s38*", "Component_ s72*"}},
      {"LaunchCondition", {"Condition s255*", "Description l255"}},
      {"Error", {"Error i2*", "Message L0"}},
      {"ActionText", {"Action s72*", "Description L64", "Template L128"}},
      {"File",
       {"File s72*", "Component_ s72", "FileName l255", "FileSize i4", "Version S72", "Language S20",
        "Attributes I2", "Sequence i2"}},
      {"Dialog",
       {"Dialog s72*", "HCentering i2", "VCentering i2", "Width i2", "Height i2", "Attributes I4", "Title L128",
        "Control_First s50", "Control_Default S50", "Control_Cancel S50"}},
      {"Control",
       {"Dialog_ s72*", "Control s50*", "Type s20", "X i2", "Y i2", "Width i2", "Height i2", "Attributes I4",
        "Property S72", "Text L0", "Control_Next S50", "Help L50"}},
      {"ControlEvent",
       {"Dialog_ s72*", "Control_ s50*", "Event s50*", "Argument s255*", "Condition S255*", "Ordering I2"}},
  };
  return tables;
}

// Parsed form of one "Name type" column text.
struct ColumnSpec {
  std::string name;
  char letter;  // s S l L i I v
  int width;
  bool key;
};

// Splits on whitespace, e.g. "Action s72*" gives name Action, key true, letter 's', width 72;
// "Value l0" gives letter 'l', width 0; a missing type falls back to 's' with width 0.
ColumnSpec ParseColumn(const std::string& text) {
  ColumnSpec spec{};
  std::istringstream in(text);
  std::string type;
  in >> spec.name >> type;
  spec.key = !type.empty() && type.back() == '*';
  if (spec.key) type.pop_back();
  spec.letter = type.empty() ? 's' : type[0];
  // The width is the decimal text after the letter; a single letter leaves it at 0.
  spec.width = type.size() > 1 ? std::stoi(type.substr(1)) : 0;
  return spec;
}

// Examples: "Type i2" gives SHORT NOT NULL, "Sequence I2" gives SHORT, "Target S255" gives
// CHAR(255), "Value l0" gives LONGCHAR NOT NULL LOCALIZABLE, "Data v0" gives OBJECT.
std::string SqlType(const ColumnSpec& c) {
  const bool nullable = c.letter == 'S' || c.letter == 'L' || c.letter == 'I';
  std::string type;
  switch (c.letter) {
    case 'i':
    case 'I': type = c.width == 4 ? "LONG" : "SHORT"; break;
    case 'v':
    case 'V': type = "OBJECT"; break;
    default: type = c.width == 0 ? "LONGCHAR" : "CHAR(" + std::to_string(c.width) + ")"; break;
  }
  // Lowercase 'v' is left without NOT NULL, so stream columns may stay empty.
  if (!nullable && c.letter != 'v') type += " NOT NULL";
  if (c.letter == 'l' || c.letter == 'L') type += " LOCALIZABLE";
  return type;
}

// For Property this yields CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR
// NOT NULL LOCALIZABLE PRIMARY KEY `Property`); key columns are listed in column order.
std::string CreateStatement(const std::string& table, const std::vector<ColumnSpec>& columns) {
  std::string sql = "CREATE TABLE `" + table + "` (";
  std::string keys;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    sql += (i ? ", `" : "`") + columns[i].name + "` " + SqlType(columns[i]);
    if (columns[i].key) keys += (keys.empty() ? "`" : ", `") + columns[i].name + "`";
  }
  return sql + " PRIMARY KEY " + keys + ")";
}

// One ? marker per column, in column order, bound from record fields 1 to n by Write.
std::string InsertStatement(const std::string& table, const std::vector<ColumnSpec>& columns) {
  std::string names, marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", `" : "`") + columns[i].name + "`";
    marks += i ? ", ?" : "?";
  }
  return "INSERT INTO `" + table + "` (" + names + ") VALUES (" + marks + ")";
}

// An empty value leaves the field unset, so it is stored as null; stream values are file paths
// read in full; a missing file sets error and returns false, which ends Write with that message.
bool FillField(winhost::msi::Record& record, unsigned field, const ColumnSpec& column, const std::string& value,
               std::string& error) {
  if (value.empty()) return true;
  switch (column.letter) {
    case 'i':
    case 'I':
      record.SetInteger(field, std::stoi(value));
      return true;
    case 'v':
    case 'V': {
      std::ifstream in(value, std::ios::binary);
      if (!in) {
        error = "cannot read stream file " + value;
        return false;
      }
      winhost::msi::StreamData data;
      // Reads every byte of the file in binary mode into the stream value.
      data.bytes.assign(std::istreambuf_iterator<char>(in), {});
      record.At(field) = std::move(data);
      return true;
    }
    default:
      // Every other letter stores the value as text converted from UTF-8.
      record.SetText(field, common::FromUtf8(value));
      return true;
  }
}

}  // namespace

// The defaults go through Property, so Property is always the first table in table_order_ and
// tests can overwrite any default; summary ids 2, 7 and 9 are text, 14 and 15 integers.
PackageBuilder::PackageBuilder() {
  Property("ProductCode", "{6D1AB8F4-2B7E-4C39-9C55-2A0E5E1F7A11}");
  Property("ProductName", "Test Product");
  Property("ProductVersion", "1.0.0");
  Property("Manufacturer", "Test Maker");
  Property("ProductLanguage", "1033");
  SummaryText(2, "Installation Database");
  SummaryText(7, "Intel;1033");
  SummaryText(9, "{0E3F7D3C-5E1B-4F3E-9D8B-3B5C2A1D4E6F}");
  SummaryInteger(14, 200);
  SummaryInteger(15, 2);
}

// Keeps first-declaration order; declaring again replaces the columns but keeps the rows and the
// table's place.
PackageBuilder& PackageBuilder::Table(const std::string& name, const std::vector<std::string>& columns) {
  if (!tables_.count(name)) table_order_.push_back(name);
  tables_[name].columns = columns;
  return *this;
}

// Rows are kept as text and checked only by Write; an unknown, undeclared table gets no columns so
// that Write reports it instead of Row failing.
PackageBuilder& PackageBuilder::Row(const std::string& table, const std::vector<std::string>& values) {
  if (!tables_.count(table)) {
    for (const StandardTable& standard : StandardTables())
      if (table == standard.name) Table(table, standard.columns);
    if (!tables_.count(table)) Table(table, {});  // undeclared: Write reports it
  }
  tables_[table].rows.push_back(values);
  return *this;
}

// Checks count first because tables_["Property"] would otherwise add an entry outside
// table_order_, and Row would then treat the table as declared and Write would skip it.
PackageBuilder& PackageBuilder::Property(const std::string& name, const std::string& value) {
  if (tables_.count("Property"))
    for (auto it = tables_["Property"].rows.begin(); it != tables_["Property"].rows.end(); ++it)
      if (!it->empty() && (*it)[0] == name) {
        (*it)[1] = value;
        // The first row with this name is overwritten in place, so repeating a name never adds a
        // second row.
        return *this;
      }
  return Row("Property", {name, value});
}

// Keyed by id; a later call for the same id replaces the earlier value.
PackageBuilder& PackageBuilder::SummaryText(unsigned id, const std::string& value) {
  summary_text_[id] = value;
  return *this;
}

// Same as SummaryText: one value per id, the last call wins.
PackageBuilder& PackageBuilder::SummaryInteger(unsigned id, int value) {
  summary_integer_[id] = value;
  return *this;
}

// Removes any old file so Create starts empty, writes tables in declaration order, then summary
// text and integers, and stops at the first problem with its message; nothing is kept unless
// Commit succeeds.
std::string PackageBuilder::Write(const std::string& path) const {
  // The result is ignored, so a path with no file yet is fine.
  std::remove(path.c_str());
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(path, winhost::msi::OpenMode::Create, &error);
  if (!database) return "cannot create " + path + " (error " + std::to_string(error) + ")";
  for (const std::string& name : table_order_) {
    const Table_& table = tables_.at(name);
    if (table.columns.empty()) return "table " + name + " has no columns declared";
    std::vector<ColumnSpec> columns;
    for (const std::string& text : table.columns) columns.push_back(ParseColumn(text));
    if (auto result = database->Run(CreateStatement(name, columns)); result.error)
      return "cannot create table " + name + " (error " + std::to_string(result.error) + ")";
    for (const auto& values : table.rows) {
      // Checked before any field is filled, so a short or long row never reaches the database.
      if (values.size() != columns.size()) return "a row of " + name + " has the wrong number of values";
      winhost::msi::Record record(static_cast<unsigned>(columns.size()));
      std::string problem;
      for (unsigned i = 0; i < columns.size(); ++i)
        if (!FillField(record, i + 1, columns[i], values[i], problem)) return problem;
      if (auto result = database->Run(InsertStatement(name, columns), &record); result.error)
        return "cannot insert into " + name + " (error " + std::to_string(result.error) + ")";
    }
  }
  for (const auto& [id, text] : summary_text_) {
    winhost::msi::SummaryValue value;
    value.type = win::VT_LPSTR;
    value.text = common::FromUtf8(text);
    database->SetSummary(id, value);
  }
  for (const auto& [id, number] : summary_integer_) {
    winhost::msi::SummaryValue value;
    // Id 1 is written as a 2-byte integer, every other id as a 4-byte one.
    value.type = id == 1 ? win::VT_I2 : win::VT_I4;
    value.integer = number;
    database->SetSummary(id, value);
  }
  // A nonzero code from Commit means the file was not written; success returns the empty string.
  if (const win::UINT committed = database->Commit(); committed) return "cannot write " + path + " (error " + std::to_string(committed) + ")";
  return {};
}

}  // namespace test_package
