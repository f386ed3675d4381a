// Kernel object handles: a table shared by the threads of the process.
#include "kernel/kernel_object.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "win/errors.h"
#include "win/kernel.h"

namespace winhost {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handles run 0x100, 0x104, 0x108, and so on. A key is never handed out twice, and none is 0.
  std::uintptr_t next = 0x100;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives static destructors of callers
  return *table;
}

std::uintptr_t Key(win::HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

win::HANDLE AddKernelObject(std::shared_ptr<KernelObject> object) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const std::uintptr_t key = table.next;
  table.next += 4;
  table.objects.emplace(key, std::move(object));
  return reinterpret_cast<win::HANDLE>(key);
}

std::shared_ptr<KernelObject> FindKernelObject(win::HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto it = table.objects.find(Key(handle));
  // Returns a copy of the shared_ptr, so the object stays alive for the caller even if another
  // thread closes the handle at the same moment.
  return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveKernelObject(win::HANDLE handle) {
  // Because this is declared before the guard, it is destroyed after the guard unlocks. An
  // object's destructor can therefore close descriptors, or even use the table, without running
  // under this lock.
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto it = table.objects.find(Key(handle));
  if (it == table.objects.end()) return false;
  doomed = std::move(it->second);
  table.objects.erase(it);
  return true;
}

win::DWORD KernelObject::Wait(win::DWORD) {
  win::SetLastError(win::ERROR_INVALID_HANDLE);
  return win::WAIT_FAILED;
}

}  // namespace winhost

namespace win {

// The reference from FindKernelObject keeps the object alive, and the table unlocked, while Wait
// blocks, possibly forever.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const auto object = winhost::FindKernelObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

// Only the table entry goes. The object itself is destroyed when its last reference is dropped,
// which may be one held by a thread still waiting on it.
BOOL CloseHandle(HANDLE handle) {
  if (winhost::RemoveKernelObject(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace win
