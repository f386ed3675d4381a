// The process-wide installer handle table.
#include "msi/handle_table.h"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "win/errors.h"

namespace winhost::msi {
namespace {

// Each entry remembers the thread that created the handle, so closing all of one thread's handles
// leaves other threads' handles alone.
struct Entry {
  std::shared_ptr<MsiObject> object;
  std::thread::id owner;
};

struct Table {
  std::mutex lock;
  std::unordered_map<win::MSIHANDLE, Entry> entries;
  win::MSIHANDLE next = 1;
};

Table& TheTable() {
  // The table is deliberately never freed, so handles stay usable from destructors that run at
  // exit.
  static Table* table = new Table;  // outlives static destructors of callers
  return *table;
}

}  // namespace

win::MSIHANDLE AddHandle(std::shared_ptr<MsiObject> object) {
  if (!object) return 0;
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  win::MSIHANDLE handle = table.next;
  while (handle == 0 || table.entries.count(handle)) ++handle;
  table.next = handle + 1;
  table.entries.emplace(handle, Entry{std::move(object), std::this_thread::get_id()});
  return handle;
}

std::shared_ptr<MsiObject> FindHandle(win::MSIHANDLE handle) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto it = table.entries.find(handle);
  return it == table.entries.end() ? nullptr : it->second.object;
}

bool RemoveHandle(win::MSIHANDLE handle) {
  // doomed is declared before the guard, so it is destroyed after the lock is released. The
  // object's destructor therefore runs outside the table lock and can call back into the table.
  std::shared_ptr<MsiObject> doomed;  // released after the lock
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto it = table.entries.find(handle);
  if (it == table.entries.end()) return false;
  doomed = std::move(it->second.object);
  table.entries.erase(it);
  return true;
}

unsigned RemoveHandlesOfThisThread() {
  // The objects are collected here so that their destructors run only after the guard is released.
  std::vector<std::shared_ptr<MsiObject>> doomed;
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto me = std::this_thread::get_id();
  for (auto it = table.entries.begin(); it != table.entries.end();) {
    if (it->second.owner == me) {
      doomed.push_back(std::move(it->second.object));
      it = table.entries.erase(it);
    } else {
      ++it;
    }
  }
  return static_cast<unsigned>(doomed.size());
}

}  // namespace winhost::msi
