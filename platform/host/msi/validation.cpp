// Validation of record fields against column definitions.
#include "msi/validation.h"

#include <variant>

#include "win/msi.h"

namespace winhost::msi {
namespace {

// ValidateField has already handled null fields, so MSI_NULL_INTEGER here means the field did not
// read as a number. Only two-byte columns get a range check. For example, 40000 gives Overflow,
// while -32767 passes.
FieldProblem CheckInteger(const Column& column, const Record& record, unsigned field) {
  const Field& value = record.At(field);
  if (std::holds_alternative<StreamData>(value)) return FieldProblem::BadType;
  const std::int32_t number = record.Integer(field);
  if (number == win::MSI_NULL_INTEGER) return FieldProblem::BadType;
  // A two-byte column keeps -32768 for null.
  if (column.width == 2 && (number < -32767 || number > 32767)) return FieldProblem::Overflow;
  return FieldProblem::None;
}

FieldProblem CheckString(const Column& column, const Record& record, unsigned field) {
  if (std::holds_alternative<StreamData>(record.At(field))) return FieldProblem::BadType;
  // A width of 0 means no limit. Otherwise a width-5 column accepts 5 characters of Text() and
  // rejects 6.
  if (column.width > 0 && record.Text(field).size() > column.width) return FieldProblem::StringOverflow;
  return FieldProblem::None;
}

}  // namespace

FieldProblem ValidateField(const Column& column, const Record& record, unsigned field) {
  // Null is checked before the column kind, so a null field of any kind depends only on nullable.
  if (record.IsNull(field)) return column.nullable ? FieldProblem::None : FieldProblem::Required;
  if (column.is_stream)
    return std::holds_alternative<StreamData>(record.At(field)) ? FieldProblem::None : FieldProblem::BadType;
  return column.is_integer ? CheckInteger(column, record, field) : CheckString(column, record, field);
}

// Stops at the first problem found. Record fields beyond columns.size() are never examined.
ValidationResult ValidateFields(const std::vector<Column>& columns, const Record& record, bool only_present) {
  for (unsigned i = 1; i <= columns.size(); ++i) {
    if (only_present && record.IsNull(i)) continue;
    const FieldProblem problem = ValidateField(columns[i - 1], record, i);
    if (problem != FieldProblem::None) return {problem, columns[i - 1].name};
  }
  return {};
}

}  // namespace winhost::msi
