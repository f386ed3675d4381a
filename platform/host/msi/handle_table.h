// One table of installer handles for the whole process, shared by the
// database layer and the installer engine.  Each handle remembers the thread
// that opened it, so that MsiCloseAllHandles closes only that thread's.
#pragma once

#include <memory>

#include "win/msi.h"

namespace winhost::msi {

/// Anything an installer handle can stand for: a database, view, record,
/// summary information, or an installer session.
class MsiObject {
 public:
  virtual ~MsiObject() = default;
};

/// A new handle (never 0) for the object, owned by the calling thread.
win::MSIHANDLE AddHandle(std::shared_ptr<MsiObject> object);

std::shared_ptr<MsiObject> FindHandle(win::MSIHANDLE handle);
template <typename T>
std::shared_ptr<T> FindHandleOf(win::MSIHANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

/// Removes a handle; the object goes when its last handle and user are gone.
bool RemoveHandle(win::MSIHANDLE handle);

/// Removes every handle of the calling thread; returns how many there were.
unsigned RemoveHandlesOfThisThread();

}  // namespace winhost::msi
