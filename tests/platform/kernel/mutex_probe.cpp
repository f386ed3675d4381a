// Test helper: opens a named mutex the way the setup tests its lock and says
// whether it already existed (exit 3) or was new (exit 0); with "--wait MS"
// it also tries to own it and prints the wait result.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "win/kernel.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::u16string name = common::FromUtf8(argv[1]);
  win::SetLastError(0);
  win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, name.c_str());
  if (!mutex) {
    std::printf("failed %u\n", static_cast<unsigned>(win::GetLastError()));
    return 1;
  }
  const bool existed = win::GetLastError() == win::ERROR_ALREADY_EXISTS;
  std::printf("%s\n", existed ? "exists" : "new");
  if (argc == 4 && std::strcmp(argv[2], "--wait") == 0)
    std::printf("wait %u\n", static_cast<unsigned>(win::WaitForSingleObject(mutex, std::atoi(argv[3]))));
  win::CloseHandle(mutex);
  return existed ? 3 : 0;
}
