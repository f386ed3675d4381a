// Any template, with any flags and a fixed set of inserts, is expanded or
// refused without a crash, a hang or a read past its arguments.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "win/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const win::DWORD width = data[0];
  std::u16string source((size - 1) / 2, u'\0');
  if (!source.empty()) std::memcpy(source.data(), data + 1, source.size() * sizeof(char16_t));  // the input need not be aligned
  static const char16_t kText[] = u"insert";
  // Every value is a text, so it reads as a string or as a (large) number;
  // an array can only be read as far as the template asks, so it is sized by it.
  std::vector<win::DWORD_PTR> args(100 + source.size(), reinterpret_cast<win::DWORD_PTR>(kText));
  win::LPWSTR allocated = nullptr;
  win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_ARGUMENT_ARRAY |
                          win::FORMAT_MESSAGE_ALLOCATE_BUFFER | width,
                      source.c_str(), 0, 0, reinterpret_cast<win::LPWSTR>(&allocated), 0,
                      reinterpret_cast<va_list*>(args.data()));
  win::LocalFree(allocated);
  char16_t small[16];
  win::FormatMessageW(win::FORMAT_MESSAGE_FROM_STRING | win::FORMAT_MESSAGE_IGNORE_INSERTS | width, source.c_str(), 0,
                      0, small, 16, nullptr);
  return 0;
}
