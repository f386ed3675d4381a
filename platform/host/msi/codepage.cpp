// Strings beyond a database's code page.
#include "msi/codepage.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace winhost::msi {
namespace {

// The characters 1252 puts at 0x80-0x9F; the rest of it is Latin-1.
constexpr char16_t k1252High[] = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D,
    0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
};

bool InCodePage1252(char16_t c) {
  // Characters below 0x80 or from 0xA0 to 0xFF are accepted directly; any other character is
  // accepted only if it appears in k1252High.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
  for (char16_t high : k1252High)
    if (c == high) return true;
  return false;
}

}  // namespace

bool FitsCodePage1252(std::u16string_view text) {
  for (char16_t c : text)
    if (!InCodePage1252(c)) return false;
  return true;
}

bool FitsCodePage1252(const Record& record) {
  // The loop starts at field 0, so the text of field 0 is checked as well.
  for (unsigned i = 0; i <= record.FieldCount(); ++i)
    if (const auto* text = std::get_if<std::u16string>(&record.At(i)); text && !FitsCodePage1252(*text)) return false;
  return true;
}

bool UseUtf8CodePage(LibmsiDatabase* database, const std::string& database_path) {
  const auto slash = database_path.rfind('/');
  // mkdtemp fills in the XXXXXX and creates the folder, so concurrent switches get separate
  // folders. A path with no '/' puts the folder in the working directory.
  std::string folder = (slash == std::string::npos ? std::string() : database_path.substr(0, slash + 1)) + ".codepage-XXXXXX";
  if (!mkdtemp(folder.data())) return false;
  const std::string table = folder + "/_ForceCodepage.idt";
  bool imported = false;
  {
    std::ofstream out(table, std::ios::binary);
    out << "\r\n\r\n65001\t_ForceCodepage\r\n";
    imported = out.good();
  }
  if (imported) {
    ErrorHolder failure;
    imported = libmsi_database_import(database, table.c_str(), failure.out());
  }
  // The scratch table and folder are removed whether or not the import succeeded.
  unlink(table.c_str());
  rmdir(folder.c_str());
  return imported;
}

}  // namespace winhost::msi
