// LocalAlloc/LocalFree: the heap behind texts the platform allocates for its
// callers (FormatMessageW, CommandLineToArgvW).
#include <cstdlib>

#include "win/kernel.h"

namespace win {

HLOCAL LocalAlloc(UINT, std::size_t bytes) {
  // Always zeroed: callers that ask for LMEM_ZEROINIT get it, the others lose nothing.
  void* memory = std::calloc(bytes ? bytes : 1, 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

}  // namespace win
