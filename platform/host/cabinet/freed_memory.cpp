// Heap tuning for the in-memory extraction.
#include "cabinet/freed_memory.h"

#include <malloc.h>

#include <climits>
#include <mutex>

namespace winhost::cabinet {
namespace {

int AsOption(std::size_t bytes) { return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes); }

}  // namespace

void KeepFreedMemoryForReuse(std::size_t largest_block, std::size_t retained) {
  static std::once_flag once;
  // A refused option leaves the default, which is only slower.
  std::call_once(once, [&] {
    (void)mallopt(M_MMAP_THRESHOLD, AsOption(largest_block));
    (void)mallopt(M_TRIM_THRESHOLD, AsOption(retained));
  });
}

}  // namespace winhost::cabinet
