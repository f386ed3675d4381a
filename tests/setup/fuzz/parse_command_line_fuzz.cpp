// Any command line, split by the platform's rules, ends in the usage request
// or in a normal run: never a crash, a hang, or a usage flag mixed with others.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "setup/tessaly_setup_run.h"
#include "win/errors.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

/// A private machine for the whole run, removed at exit.
struct FuzzMachine {
  FuzzMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data())) root = pattern;
    setenv("WINHOST_ROOT", root.c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (root + "/Desktop").c_str(), 1);
    setenv("WINHOST_UI", "script", 1);
  }
  ~FuzzMachine() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

std::vector<std::u16string> SplitWords(const std::u16string& line) {
  std::vector<std::u16string> words;
  win::INT count = 0;
  win::LPWSTR* argv = win::CommandLineToArgvW(line.c_str(), &count);
  if (!argv) return words;
  for (win::INT i = 0; i < count; ++i) words.emplace_back(argv[i]);
  win::LocalFree(argv);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzMachine machine;
  // Two bytes a character, so that unpaired surrogates and NULs appear too.
  std::u16string line = u"setup ";
  for (std::size_t i = 0; i + 1 < size; i += 2) line += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  line = line.substr(0, line.find(u'\0'));

  setup::CTessalySetupRun run;
  run.ConfigureProduct();
  run.UseArguments(SplitWords(line));
  const std::uint32_t flags = run.ParseCommandLine();
  const win::DWORD error = win::GetLastError();
  const bool usage = (flags & setup::SETUP_SHOW_USAGE) != 0;
  if (usage && flags != setup::SETUP_SHOW_USAGE) std::abort();
  if (!usage && (error != 0 || (flags & ~(setup::SETUP_ADMIN_INSTALL | setup::SETUP_KEEP_DOWNLOAD)) != 0)) std::abort();
  if (usage && error != 0 && error != win::ERROR_BAD_ARGUMENTS) std::abort();
  return 0;
}
