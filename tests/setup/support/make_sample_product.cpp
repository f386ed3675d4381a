// make_sample_product FOLDER FILE_NAME [--version V] [--per-user]
//   [--no-install-location] [--fails] [--asks-restart] [--payload BYTES]
// Writes a sample build of the product package, for the demo and by hand.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/setup/support/sample_product.h"

// Exits with 2 on a usage error or unknown option, with 1 when building fails (printing the error
// text), and with 0 after printing the package path.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s FOLDER FILE_NAME [--version V] [--per-user] [--no-install-location] [--fails] "
                 "[--asks-restart] [--payload BYTES]\n",
                 argv[0]);
    return 2;
  }
  sample_product::Build build;
  // Options follow the two positional arguments. A value option takes the next word only if one
  // exists; otherwise it falls through to "unknown option". strtoull gives 0 for a non-number, and
  // 0 means no payload file.
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const bool has_value = i + 1 < argc;
    if (option == "--version" && has_value) build.version = argv[++i];
    else if (option == "--payload" && has_value) build.payload_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (option == "--per-user") build.per_user = true;
    else if (option == "--no-install-location") build.records_install_location = false;
    else if (option == "--fails") build.fails = true;
    else if (option == "--asks-restart") build.asks_restart = true;
    else {
      std::fprintf(stderr, "make_sample_product: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::string error;
  const std::string path = sample_product::Make(argv[1], argv[2], build, &error);
  if (path.empty()) {
    std::fprintf(stderr, "make_sample_product: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
