// Small installer packages for tests, written through the project's own
// database layer: tables in .idt-like column notation, rows as text,
// Binary streams from files, summary information.
//
//   test_package::PackageBuilder package;
//   package.Property("ProductCode", "{...}")
//          .Row("CustomAction", {"SetIt", "51", "RESULT", "[GREETING]"})
//          .Row("InstallExecuteSequence", {"SetIt", "", "100"})
//          .Row("Binary", {"Actions", "/path/to/library.so"});
//   std::string error = package.Write("/tmp/x/test.msi");  // "" on success
#pragma once

#include <map>
#include <string>
#include <vector>

namespace test_package {

class PackageBuilder {
 public:
  /// A package with ProductCode, ProductName, ProductVersion, Manufacturer
  /// and ProductLanguage rows and the usual summary information.
  PackageBuilder();

  /// Declares a table.  Columns are "Name type" with the .idt types: s72
  /// (text of at most 72 characters), S72 (the same, may be empty), l0 / L0
  /// (localizable text), i2 / i4 (integers), I2 / I4 (may be empty), v0 (a
  /// stream); a trailing '*' marks a primary-key column: "Action s72*".
  /// The standard tables (Property, CustomAction, InstallExecuteSequence,
  /// InstallUISequence, Binary, AppSearch, DrLocator, RegLocator,
  /// Signature, Directory, Component, Feature, FeatureComponents,
  /// LaunchCondition, Error, ActionText, File, Dialog, Control, ControlEvent)
  /// are declared on first
  /// use with their usual columns.
  PackageBuilder& Table(const std::string& name, const std::vector<std::string>& columns);
  /// A row, one text per column: "" is empty (null); integer columns take
  /// decimal text; stream columns take the path of the file to store.
  PackageBuilder& Row(const std::string& table, const std::vector<std::string>& values);
  /// A Property row (replacing one of the same name).
  PackageBuilder& Property(const std::string& name, const std::string& value);
  /// A summary information property: text or integer (2 title ... 9
  /// package code ... 14 page count, 15 word count).
  PackageBuilder& SummaryText(unsigned id, const std::string& value);
  PackageBuilder& SummaryInteger(unsigned id, int value);

  /// Writes the package file; "" on success, else what went wrong.
  std::string Write(const std::string& path) const;

 private:
  struct Table_ {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
  };
  std::map<std::string, Table_> tables_;
  std::vector<std::string> table_order_;
  std::map<unsigned, std::string> summary_text_;
  std::map<unsigned, int> summary_integer_;
};

}  // namespace test_package
