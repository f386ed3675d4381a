// LibraryFolderWith: copies of the real libraries, minus or plus one.
#include "trust_libraries.h"

#include <sys/stat.h>

#include <cstdio>

namespace verify_tests {

namespace {

// Copies the file's bytes only: the whole source is read into memory and written out under the new
// name.
void CopyLibrary(const std::string& from, const std::string& to) {
  test_support::WriteFile(to, test_support::ReadFile(from));
}

// libwinhost.so and the helper it runs beside itself to open databases.
void CopyPlatform(const std::string& lib, const test_support::TempDir& folder) {
  CopyLibrary(lib + "/libwinhost.so", folder / "libwinhost.so");
  CopyLibrary(lib + "/winhost-msi-trial", folder / "winhost-msi-trial");
  // The helper is run as a program, so its copy is given mode 0755; CopyLibrary has written only
  // the contents.
  chmod((folder / "winhost-msi-trial").c_str(), 0755);
}

}  // namespace

std::string LibraryFolderWith(const test_support::TempDir& folder, Crypt32 crypt32) {
  const std::string lib = test_support::BuildDir() + "/lib";
  CopyPlatform(lib, folder);
  CopyLibrary(lib + "/wintrust.so", folder / "wintrust.so");
  if (crypt32 == Crypt32::kWithoutNames)
    CopyLibrary(test_support::BuildDir() + "/tests/crypt32_without_names/crypt32.so", folder / "crypt32.so");
  return "LD_LIBRARY_PATH=" + folder.path();
}

// Pairs the real crypt32.so with the wintrust.so from tests/wintrust_fixed_status. It passes
// `status` as eight upper-case hex digits, e.g. 0x800B0100 gives "TESSALY_TRUST_STATUS=800B0100"
// and 1 gives "00000001".
std::vector<std::string> LibraryFolderWithStatus(const test_support::TempDir& folder, std::uint32_t status) {
  const std::string lib = test_support::BuildDir() + "/lib";
  CopyPlatform(lib, folder);
  CopyLibrary(lib + "/crypt32.so", folder / "crypt32.so");
  CopyLibrary(test_support::BuildDir() + "/tests/wintrust_fixed_status/wintrust.so", folder / "wintrust.so");
  // "%08X" of a 32-bit value never needs more than eight digits, so 16 bytes hold the digits and
  // the terminator.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", status);
  return {"LD_LIBRARY_PATH=" + folder.path(), std::string("TESSALY_TRUST_STATUS=") + hex};
}

}  // namespace verify_tests
