// MsiViewModify: validation and row changes on the table of a view, built on
// libmsi's INSERT, UPDATE and DELETE statements with parameters.
#include <variant>

#include "msi/validation.h"
#include "msi/view.h"
#include "win/errors.h"

namespace winhost::msi {
namespace {

// A modification in progress: the view's columns mapped onto the table's.
struct Change {
  View& view;
  Record& record;
  // In the order of the view's result: record field i belongs to view_columns[i-1].
  std::vector<Column> view_columns;
  // Every column of the table in table order; the is_key flags that drive the key conditions come
  // from here.
  std::vector<Column> table_columns;
  std::vector<unsigned> field_of;  // per table column: its field in the record, 0 if not in the view

  // False when any key column of the table is missing from the view, since a row could then not be
  // addressed by its keys.
  bool HasAllKeys() const {
    for (std::size_t i = 0; i < table_columns.size(); ++i)
      if (table_columns[i].is_key && field_of[i] == 0) return false;
    return true;
  }
};

std::string Quoted(const std::string& name) { return "`" + name + "`"; }

// A null source field is skipped, leaving the target field as the new Record made it.
void CopyField(const Record& from, unsigned field, Record& to, unsigned target) {
  if (!from.IsNull(field)) to.At(target) = from.At(field);
}

// "WHERE `k1` = ? AND `k2` = ?" and the key values of `source`, appended to
// `parameters` from position `first`.
std::string KeyCondition(const Change& change, const Record& source, Record& parameters, unsigned first) {
  std::string condition;
  unsigned position = first;
  // Keys are visited in table order, so the markers and the parameters from position first line up
  // one for one. For example, keys A and B with first 3 give " WHERE `A` = ? AND `B` = ?", filling
  // parameters 3 and 4.
  for (std::size_t i = 0; i < change.table_columns.size(); ++i) {
    if (!change.table_columns[i].is_key) continue;
    condition += (condition.empty() ? " WHERE " : " AND ") + Quoted(change.table_columns[i].name) + " = ?";
    CopyField(source, change.field_of[i], parameters, position++);
  }
  return condition;
}

unsigned KeyCount(const Change& change) {
  unsigned keys = 0;
  for (const Column& column : change.table_columns) keys += column.is_key ? 1 : 0;
  return keys;
}

// Existence is decided by key columns only, and a failed query counts as no row.
bool RowExists(Change& change, const Record& source) {
  Record parameters(KeyCount(change));
  const std::string sql = "SELECT * FROM " + Quoted(change.view.Table()) + KeyCondition(change, source, parameters, 1);
  const QueryResult result = change.view.Db().Run(sql, &parameters);
  return result.error == win::ERROR_SUCCESS && !result.rows.empty();
}

// A full check of every view field, so a null in a non-nullable column fails.
win::UINT Validate(Change& change) {
  return ValidateFields(change.view_columns, change.record, false).problem == FieldProblem::None
             ? win::ERROR_SUCCESS
             : win::ERROR_INVALID_DATA;
}

// A new row must pass Validate, carry every key, and match no existing row by key.
win::UINT ValidateNew(Change& change) {
  if (const win::UINT invalid = Validate(change); invalid != win::ERROR_SUCCESS) return invalid;
  if (!change.HasAllKeys() || RowExists(change, change.record)) return win::ERROR_INVALID_DATA;
  return win::ERROR_SUCCESS;
}

// Checks only the non-null fields of the record.
win::UINT ValidateFieldMode(Change& change) {
  return ValidateFields(change.view_columns, change.record, true).problem == FieldProblem::None
             ? win::ERROR_SUCCESS
             : win::ERROR_INVALID_DATA;
}

// Columns and parameters follow view order, not table order. Both a validation failure and an SQL
// error give ERROR_FUNCTION_FAILED.
win::UINT InsertRow(Change& change, const Record& source, bool temporary) {
  if (ValidateFields(change.view_columns, source, false).problem != FieldProblem::None)
    return win::ERROR_FUNCTION_FAILED;
  std::string names, markers;
  Record parameters(static_cast<unsigned>(change.view_columns.size()));
  for (unsigned i = 1; i <= change.view_columns.size(); ++i) {
    names += (i > 1 ? ", " : "") + Quoted(change.view_columns[i - 1].name);
    markers += i > 1 ? ", ?" : "?";
    CopyField(source, i, parameters, i);
  }
  const std::string sql = "INSERT INTO " + Quoted(change.view.Table()) + " (" + names + ") VALUES (" + markers + ")" +
                          (temporary ? " TEMPORARY" : "");
  return change.view.Db().Run(sql, &parameters).error == win::ERROR_SUCCESS ? win::ERROR_SUCCESS
                                                                           : win::ERROR_FUNCTION_FAILED;
}

// values supplies the new non-key data and key_source picks the row. For Update these are
// different records, because the keys come from the fetched original; for Assign they are the same
// record.
win::UINT UpdateRow(Change& change, const Record& values, const Record& key_source) {
  if (ValidateFields(change.view_columns, values, false).problem != FieldProblem::None)
    return win::ERROR_FUNCTION_FAILED;
  std::string assignments;
  unsigned count = 0;
  for (std::size_t i = 0; i < change.table_columns.size(); ++i)
    if (!change.table_columns[i].is_key && change.field_of[i]) ++count;
  if (count == 0) return win::ERROR_SUCCESS;  // nothing but keys: the row already says it all
  // SET values come first and the keys follow. For example, two non-key columns and one key give 3
  // parameters, with the key at position 3.
  Record parameters(count + KeyCount(change));
  unsigned position = 1;
  for (std::size_t i = 0; i < change.table_columns.size(); ++i) {
    if (change.table_columns[i].is_key || !change.field_of[i]) continue;
    assignments += (position > 1 ? ", " : "") + Quoted(change.table_columns[i].name) + " = ?";
    CopyField(values, change.field_of[i], parameters, position++);
  }
  const std::string sql = "UPDATE " + Quoted(change.view.Table()) + " SET " + assignments +
                          KeyCondition(change, key_source, parameters, position);
  return change.view.Db().Run(sql, &parameters).error == win::ERROR_SUCCESS ? win::ERROR_SUCCESS
                                                                           : win::ERROR_FUNCTION_FAILED;
}

win::UINT DeleteRow(Change& change, const Record& key_source) {
  Record parameters(KeyCount(change));
  const std::string sql = "DELETE FROM " + Quoted(change.view.Table()) + KeyCondition(change, key_source, parameters, 1);
  return change.view.Db().Run(sql, &parameters).error == win::ERROR_SUCCESS ? win::ERROR_SUCCESS
                                                                           : win::ERROR_FUNCTION_FAILED;
}

// Keys are compared by nullness and text through field_of; each caller reaches here only after
// ModifyView found every key in the view.
bool SameKeys(const Change& change, const Record& a, const Record& b) {
  for (std::size_t i = 0; i < change.table_columns.size(); ++i) {
    if (!change.table_columns[i].is_key) continue;
    const unsigned field = change.field_of[i];
    if (a.IsNull(field) != b.IsNull(field) || a.Text(field) != b.Text(field)) return false;
  }
  return true;
}

// Refuses a record whose keys already exist before anything is written.
win::UINT Insert(Change& change) {
  if (RowExists(change, change.record)) return win::ERROR_FUNCTION_FAILED;
  return InsertRow(change, change.record, false);
}

win::UINT InsertTemporary(Change& change) {
  if (RowExists(change, change.record)) return win::ERROR_FUNCTION_FAILED;
  return InsertRow(change, change.record, true);
}

// The record must be one this view handed out, with keys unchanged since the fetch. The update
// then locates the row by the original's keys.
win::UINT Update(Change& change) {
  const auto origin = change.view.OriginOf(change.record);
  if (!origin) return win::ERROR_FUNCTION_FAILED;  // only a fetched record can be updated
  if (!SameKeys(change, *origin, change.record)) return win::ERROR_FUNCTION_FAILED;
  return UpdateRow(change, change.record, *origin);
}

// Updates when a row with the record's keys exists and inserts otherwise.
win::UINT Assign(Change& change) {
  return RowExists(change, change.record) ? UpdateRow(change, change.record, change.record)
                                          : InsertRow(change, change.record, false);
}

// Keys unchanged: an update.  Keys changed on a fetched record: the old row
// goes and the new one comes; if the new one cannot be written, the old one
// is put back.
win::UINT Replace(Change& change) {
  const auto origin = change.view.OriginOf(change.record);
  // A record not handed out by this view, or one whose keys are unchanged, is simply assigned.
  if (!origin || SameKeys(change, *origin, change.record)) return Assign(change);
  if (ValidateFields(change.view_columns, change.record, false).problem != FieldProblem::None)
    return win::ERROR_FUNCTION_FAILED;
  if (DeleteRow(change, *origin) != win::ERROR_SUCCESS) return win::ERROR_FUNCTION_FAILED;
  if (Assign(change) == win::ERROR_SUCCESS) return win::ERROR_SUCCESS;
  // The restore's own result is ignored, and the mode reports failure either way.
  InsertRow(change, *origin, false);
  return win::ERROR_FUNCTION_FAILED;
}

// When a row with the record's keys already exists, the call succeeds only if every view column
// matches it as text; in that case nothing is written.
win::UINT Merge(Change& change) {
  if (!RowExists(change, change.record)) return InsertRow(change, change.record, false);
  Record parameters(KeyCount(change));
  const std::string sql = "SELECT * FROM " + Quoted(change.view.Table()) + KeyCondition(change, change.record, parameters, 1);
  const QueryResult existing = change.view.Db().Run(sql, &parameters);
  if (existing.error != win::ERROR_SUCCESS || existing.rows.empty()) return win::ERROR_FUNCTION_FAILED;
  for (std::size_t i = 0; i < change.table_columns.size(); ++i) {
    const unsigned field = change.field_of[i];
    // The existing row comes from SELECT *, so row field i+1 is compared as table column i.
    if (field && existing.rows.front().Text(static_cast<unsigned>(i + 1)) != change.record.Text(field))
      return win::ERROR_FUNCTION_FAILED;  // same keys, different data
  }
  return win::ERROR_SUCCESS;
}

// A fetched record is deleted by its keys as fetched, so editing its keys does not redirect the
// delete. Any other record is deleted by its own keys.
win::UINT Delete(Change& change) {
  const auto origin = change.view.OriginOf(change.record);
  return DeleteRow(change, origin ? *origin : change.record);
}

using Handler = win::UINT (*)(Change&);
struct Mode {
  win::MSIMODIFY mode;
  // True modes are refused with ERROR_ACCESS_DENIED on a read-only database.
  bool writes;
  Handler handler;
};

// Each mode appears once. INSERT_TEMPORARY is marked as not writing, so it passes the read-only
// check.
constexpr Mode kModes[] = {
    {win::MSIMODIFY_INSERT, true, &Insert},
    {win::MSIMODIFY_UPDATE, true, &Update},
    {win::MSIMODIFY_ASSIGN, true, &Assign},
    {win::MSIMODIFY_REPLACE, true, &Replace},
    {win::MSIMODIFY_MERGE, true, &Merge},
    {win::MSIMODIFY_DELETE, true, &Delete},
    {win::MSIMODIFY_INSERT_TEMPORARY, false, &InsertTemporary},
    {win::MSIMODIFY_VALIDATE, false, &Validate},
    {win::MSIMODIFY_VALIDATE_NEW, false, &ValidateNew},
    {win::MSIMODIFY_VALIDATE_FIELD, false, &ValidateFieldMode},
};

}  // namespace

// Checks run in order: an unknown mode gives ERROR_INVALID_PARAMETER, then an unexecuted view or
// one with no single table fails, then writing modes on a read-only database are denied, and then
// a table or view with no columns fails.
win::UINT ModifyView(View& view, win::MSIMODIFY mode, Record& record) {
  const Mode* found = nullptr;
  for (const Mode& m : kModes)
    if (m.mode == mode) found = &m;
  if (!found) return win::ERROR_INVALID_PARAMETER;
  if (!view.IsExecuted() || view.Table().empty()) return win::ERROR_FUNCTION_FAILED;
  if (found->writes && view.Db().IsReadOnly()) return win::ERROR_ACCESS_DENIED;
  Change change{view, record, view.Columns(), view.Db().TableColumns(view.Table()), {}};
  if (change.table_columns.empty() || change.view_columns.empty()) return win::ERROR_FUNCTION_FAILED;
  // Maps each table column to its view field by name; if a name appears twice in the view, the
  // later field wins.
  for (const Column& column : change.table_columns) {
    unsigned field = 0;
    for (unsigned i = 1; i <= change.view_columns.size(); ++i)
      if (change.view_columns[i - 1].name == column.name) field = i;
    change.field_of.push_back(field);
  }
  // Every handler except Validate and ValidateFieldMode needs all keys in the view; ValidateNew
  // then checks them again itself.
  if (found->handler != &Validate && found->handler != &ValidateFieldMode && !change.HasAllKeys())
    return win::ERROR_FUNCTION_FAILED;
  return found->handler(change);
}

}  // namespace winhost::msi
