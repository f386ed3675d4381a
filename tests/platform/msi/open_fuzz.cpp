// Fuzz target: a database from mutated bytes, opened read-only and for
// editing, its Property table and package code read.  Nothing may crash,
// and the file must not change without a commit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/text.h"
#include "tests/support/read_package.h"
#include "win/msi.h"

namespace {

std::string ScratchFile() {
  static const std::string path = "/tmp/tessaly-msi-fuzz-" + std::to_string(getpid()) + ".msi";
  return path;
}

std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFile();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  const std::u16string wide = common::FromUtf8(path);
  for (win::LPCWSTR mode : {win::MSIDBOPEN_READONLY, win::MSIDBOPEN_TRANSACT}) {
    win::MSIHANDLE database = 0;
    if (win::MsiOpenDatabaseW(wide.c_str(), mode, &database) == 0) {
      test_support::ReadEveryProperty(database);
      win::MSIHANDLE view = 0;
      if (win::MsiDatabaseOpenViewW(database, u"INSERT INTO `Property` (`Property`, `Value`) VALUES ('F', 'z')", &view) == 0)
        win::MsiViewExecute(view, 0);
    }
    win::MsiCloseAllHandles();
    if (ReadBack(path) != bytes) {
      std::fprintf(stderr, "the database file changed without a commit\n");
      std::abort();
    }
  }
  std::remove(path.c_str());
  return 0;
}
