// Any command line splits without a crash or a hang, into a table that ends
// with a null; and words quoted the host's way split back into themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/shell/command_line.h"
#include "win/kernel.h"
#include "win/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes per unit, so unpaired surrogates and every other unit occur.
  std::u16string line(size / 2, u'\0');
  if (!line.empty()) std::memcpy(line.data(), data, line.size() * sizeof(char16_t));  // the input need not be aligned
  for (char16_t& c : line)
    if (c == 0) c = u' ';
  int count = 0;
  win::LPWSTR* words = win::CommandLineToArgvW(line.c_str(), &count);
  if (!words || count < 1 || words[count] != nullptr) std::abort();
  std::vector<std::u16string> split(words, words + count);
  win::LocalFree(words);
  // Round trip: the words after the program, quoted again, must come back unchanged.
  split[0] = u"program";
  const std::u16string again = winhost::QuoteCommandLine(split);
  words = win::CommandLineToArgvW(again.c_str(), &count);
  if (!words || static_cast<std::size_t>(count) != split.size()) std::abort();
  for (int i = 0; i < count; ++i)
    if (split[i] != words[i]) std::abort();
  win::LocalFree(words);
  return 0;
}
