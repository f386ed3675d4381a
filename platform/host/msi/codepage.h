// Strings beyond a database's code page.  libmsi writes the strings of a
// code-page-neutral database in code page 1252; a string that mixes
// characters of that page with others overruns its buffer when the database
// is saved, and one with none of them is saved empty.  Before such a string
// reaches a database, the database is switched to UTF-8, which holds every
// string whole (the strings already in it are kept).
#pragma once

#include <string>
#include <string_view>

#include "msi/libmsi_glue.h"
#include "msi/record.h"

namespace winhost::msi {

/// True when code page 1252 has a place for every character of the text.
bool FitsCodePage1252(std::u16string_view text);
/// The same for every text field of a record.
bool FitsCodePage1252(const Record& record);

/// Makes libmsi write `database`'s strings as UTF-8 from now on: imports a
/// code-page table from a scratch folder beside `database_path`, removed
/// afterwards.  False when that failed.
bool UseUtf8CodePage(LibmsiDatabase* database, const std::string& database_path);

}  // namespace winhost::msi
