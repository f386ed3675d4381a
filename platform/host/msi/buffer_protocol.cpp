// The installer's buffer-size protocol for text results.
#include "msi/buffer_protocol.h"

#include "common/text.h"
#include "win/errors.h"

namespace winhost::msi {

win::UINT CopyOut(std::u16string_view value, win::LPWSTR buffer, win::DWORD* size, bool untouched_when_short) {
  // Without a size pointer there is nowhere to report a length. That is fine when no buffer was
  // passed either, and an error otherwise.
  if (!size) return buffer ? win::ERROR_INVALID_PARAMETER : win::ERROR_SUCCESS;
  const win::DWORD capacity = *size;
  const auto length = static_cast<win::DWORD>(value.size());
  *size = length;
  if (!buffer) return win::ERROR_SUCCESS;
  // The terminator needs a slot, so a capacity equal to the length counts as short. For "abc",
  // *size 3 gives ERROR_MORE_DATA and *size 4 succeeds.
  if (capacity <= length) {
    if (!untouched_when_short) common::CopyTo(buffer, capacity, value);
    return win::ERROR_MORE_DATA;
  }
  common::CopyTo(buffer, capacity, value);
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::msi
