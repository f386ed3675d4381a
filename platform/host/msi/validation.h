// Checks of a record against column definitions, as MsiViewModify's
// validation modes make them: required values, string widths, integer types.
#pragma once

#include <string>
#include <vector>

#include "msi/database.h"
#include "msi/record.h"

namespace winhost::msi {

enum class FieldProblem {
  None,
  Required,        ///< null in a column that takes no null
  StringOverflow,  ///< longer than the column's width
  Overflow,        ///< an integer outside the column's range
  BadType,         ///< text that is no number in an integer column, a stream elsewhere
};

struct ValidationResult {
  FieldProblem problem = FieldProblem::None;
  std::string column;  ///< the first column found wrong
};

/// Field i of `record` is checked against columns[i-1].  With
/// `only_present`, null fields are not checked (validating single fields).
ValidationResult ValidateFields(const std::vector<Column>& columns, const Record& record, bool only_present);

/// One field against one column.
FieldProblem ValidateField(const Column& column, const Record& record, unsigned field);

}  // namespace winhost::msi
