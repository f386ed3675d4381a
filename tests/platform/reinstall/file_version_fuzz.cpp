// Version resources from arbitrary bytes: the reader never crashes, hangs
// or reads outside the file, whatever the headers and the resource tree say.
// The programs built for the reinstall tests are the seeds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/file_version.h"

namespace {

// One scratch file for the whole run, removed at exit.
struct Scratch {
  std::string path;
  Scratch() {
    char name[] = "/tmp/file_version_fuzz.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path = name;
  }
  ~Scratch() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  std::FILE* file = std::fopen(scratch.path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  (void)winhost::files::ReadFileVersion(scratch.path);
  return 0;
}
