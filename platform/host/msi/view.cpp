// Installer views: executing a statement, fetching rows, closing.
#include "msi/view.h"

#include <cctype>

#include "win/errors.h"

namespace winhost::msi {
namespace {

// Letters, digits, underscore and dot continue a name, so "from" inside "x.from" or "fromage" is
// not taken as the keyword.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::size_t SkipSpace(std::string_view text, std::size_t i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Position just after the keyword FROM outside quotes, or npos.
std::size_t AfterFrom(std::string_view sql) {
  char quote = 0;
  // Only positions with four characters left are examined. A quote opened by a backquote or an
  // apostrophe is skipped until the same character comes again, so FROM inside a quoted name or
  // string is ignored.
  for (std::size_t i = 0; i + 4 <= sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '`' || c == '\'') {
      quote = c;
      continue;
    }
    const bool starts = i == 0 || !IsNameChar(sql[i - 1]);
    const bool ends = i + 4 == sql.size() || !IsNameChar(sql[i + 4]);
    if (starts && ends) {
      std::string word(sql.substr(i, 4));
      for (char& w : word) w = static_cast<char>(std::tolower(static_cast<unsigned char>(w)));
      // Case is folded, so From and FROM both match.
      if (word == "from") return i + 4;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// For example, "SELECT * FROM File WHERE x=1" gives "File", while "SELECT * FROM `File`,
// `Component`" gives "" because a comma follows. A backquote with no closing one also gives "".
std::string SingleTableOf(std::string_view sql) {
  std::size_t i = AfterFrom(sql);
  if (i == std::string_view::npos) return {};
  i = SkipSpace(sql, i);
  std::string table;
  if (i < sql.size() && sql[i] == '`') {
    const std::size_t end = sql.find('`', i + 1);
    if (end == std::string_view::npos) return {};
    table = std::string(sql.substr(i + 1, end - i - 1));
    i = end + 1;
  } else {
    while (i < sql.size() && IsNameChar(sql[i])) table += sql[i++];
  }
  i = SkipSpace(sql, i);
  if (i < sql.size() && sql[i] == ',') return {};  // a join
  return table;
}

View::View(std::shared_ptr<Database> database, std::string sql)
    : database_(std::move(database)), sql_(std::move(sql)), table_(SingleTableOf(sql_)) {}

win::UINT View::Execute(const Record* parameters) {
  // The statement runs before the lock is taken, so a long query does not hold up other calls on
  // the view. A failure clears executed_ but keeps the previous columns.
  QueryResult result = database_->Run(sql_, parameters);
  std::lock_guard guard(lock_);
  if (result.error != win::ERROR_SUCCESS) {
    executed_ = false;
    return result.error;
  }
  columns_ = std::move(result.columns);
  rows_ = std::move(result.rows);
  next_ = 0;
  executed_ = true;
  return win::ERROR_SUCCESS;
}

// Each fetch hands out a copy, remembered by weak pointer together with the row as fetched.
// Entries whose copy has been released are pruned on every fetch, so handed_ holds only live
// records plus the new one.
win::UINT View::Fetch(std::shared_ptr<Record>* row) {
  std::lock_guard guard(lock_);
  if (!executed_) return win::ERROR_FUNCTION_FAILED;
  if (next_ >= rows_.size()) return win::ERROR_NO_MORE_ITEMS;
  const Record& source = rows_[next_++];
  *row = std::make_shared<Record>(source);
  std::erase_if(handed_, [](const Handed& h) { return h.record.expired(); });
  handed_.push_back(Handed{*row, source});
  return win::ERROR_SUCCESS;
}

// Keeps columns_ and handed_, so OriginOf still recognises records fetched before the close.
void View::Close() {
  std::lock_guard guard(lock_);
  executed_ = false;
  rows_.clear();
  next_ = 0;
}

bool View::IsExecuted() {
  std::lock_guard guard(lock_);
  return executed_;
}

std::vector<Column> View::Columns() {
  std::lock_guard guard(lock_);
  return columns_;
}

// Matches by address against the live handed-out copies, so a caller-built record with equal
// values still gives nullptr. The original is returned as a fresh copy.
std::shared_ptr<const Record> View::OriginOf(const Record& fetched) {
  std::lock_guard guard(lock_);
  for (const Handed& h : handed_)
    if (auto live = h.record.lock(); live.get() == &fetched) return std::make_shared<Record>(h.original);
  return nullptr;
}

}  // namespace winhost::msi
