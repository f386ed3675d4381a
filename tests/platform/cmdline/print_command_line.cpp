// Test helper: prints its command line as the platform sees it, then each
// word CommandLineToArgvW makes of it, one per line.
#include <cstdio>

#include "common/text.h"
#include "win/kernel.h"
#include "win/shell.h"

int main() {
  const char16_t* line = win::GetCommandLineW();
  std::printf("%s\n", common::ToUtf8(line).c_str());
  int count = 0;
  win::LPWSTR* words = win::CommandLineToArgvW(line, &count);
  for (int i = 1; i < count; ++i) std::printf("[%s]\n", common::ToUtf8(words[i]).c_str());
  win::LocalFree(words);
  return 0;
}
