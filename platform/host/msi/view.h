// An installer view: a statement on a database, its result rows and the
// cursor of MsiViewFetch.  Shared by the view functions and MsiViewModify.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "msi/database.h"
#include "msi/record.h"

namespace winhost::msi {

class View : public MsiObject {
 public:
  View(std::shared_ptr<Database> database, std::string sql);

  Database& Db() { return *database_; }
  const std::string& Sql() const { return sql_; }
  /// The single table the statement reads ("" for joins and non-SELECTs).
  const std::string& Table() const { return table_; }

  win::UINT Execute(const Record* parameters);
  /// ERROR_NO_MORE_ITEMS when no row is left.
  win::UINT Fetch(std::shared_ptr<Record>* row);
  void Close();

  bool IsExecuted();
  std::vector<Column> Columns();

  /// The row a fetched record came from, as it was fetched; nullptr for a
  /// record this view did not hand out.
  std::shared_ptr<const Record> OriginOf(const Record& fetched);

 private:
  struct Handed {
    std::weak_ptr<Record> record;
    Record original;
  };

  std::shared_ptr<Database> database_;
  std::string sql_;
  std::string table_;
  std::mutex lock_;
  bool executed_ = false;
  std::vector<Column> columns_;
  std::vector<Record> rows_;
  std::size_t next_ = 0;
  std::vector<Handed> handed_;
};

/// The one table a SELECT reads: the name after FROM, unless a second table
/// follows it.
std::string SingleTableOf(std::string_view sql);

/// MsiViewModify on a view and a record.
win::UINT ModifyView(View& view, win::MSIMODIFY mode, Record& record);

}  // namespace winhost::msi
