// Fuzz target: mutated installer packages and PE images, written to a file
// and verified whole.  Nothing may crash, and without a trusted root
// nothing may verify.
#include "trust/verifier.h"

// After the platform's types: GLib defines TRUE and FALSE as macros.
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

/// A machine of its own with no trusted root, and quiet about the
/// complaints the compound-file reader logs for broken files.
struct FuzzMachine {
  FuzzMachine() {
    char folder[] = "/tmp/tessaly-trust-fuzz-XXXXXX";
    root = mkdtemp(folder) ? folder : "/tmp";
    setenv("WINHOST_ROOT", root.c_str(), 1);
    unsetenv("WINHOST_TRUST_ROOTS");
    file = root + "/subject";
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  }
  ~FuzzMachine() {
    unlink(file.c_str());
    rmdir(root.c_str());
  }
  std::string root;
  std::string file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine machine;
  FILE* out = std::fopen(machine.file.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  const winhost::trust::Verdict verdict = winhost::trust::VerifyFile(machine.file);
  if (verdict.status == 0) std::abort();  // trusted without any trusted root
  return 0;
}
