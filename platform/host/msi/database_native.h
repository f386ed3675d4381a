// What a Database holds of libmsi: shared by the files that implement it.
#pragma once

#include <map>
#include <string>

#include "msi/database.h"
#include "msi/libmsi_glue.h"

namespace winhost::msi {

struct Database::Native {
  GPtr<LibmsiDatabase> database;
  /// Where libmsi writes on commit: a name beside the file, renamed over it.
  std::string commit_path;
  /// Summary properties set since the last commit.
  std::map<unsigned, SummaryValue> pending_summary;
  /// The database writes its strings as UTF-8 (codepage.h).
  bool utf8_code_page = false;
};

}  // namespace winhost::msi
