// The host's table of kernel objects (mutexes, files, processes) behind the
// opaque HANDLE values that the kernel functions hand out.
#pragma once

#include <memory>

#include "win/types.h"

namespace winhost {

/// One kernel object; closing its last handle destroys it.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  /// WaitForSingleObject on this object: WAIT_OBJECT_0, WAIT_ABANDONED,
  /// WAIT_TIMEOUT or WAIT_FAILED.  Objects that cannot be waited on fail.
  virtual win::DWORD Wait(win::DWORD milliseconds);
};

/// Stores the object and returns a new handle for it (never 0 or -1).
win::HANDLE AddKernelObject(std::shared_ptr<KernelObject> object);

/// The object behind a handle, when it is of the type asked for.
std::shared_ptr<KernelObject> FindKernelObject(win::HANDLE handle);
template <typename T>
std::shared_ptr<T> FindKernelObjectOf(win::HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindKernelObject(handle));
}

/// Removes the handle; false when it was not a handle of the table.
bool RemoveKernelObject(win::HANDLE handle);

}  // namespace winhost
