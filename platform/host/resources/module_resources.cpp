// The resources of each loaded module and the functions that find, load and
// read them.  An HRSRC is the address of the module's own table entry.
#include <algorithm>
#include <mutex>
#include <vector>

#include "common/text.h"
#include "kernel/module_handles.h"
#include "resources/registration.h"
#include "win/kernel.h"

namespace winhost {
namespace {

// One registered table: key names the module it came from, and table and count are kept exactly as
// passed, so the table must stay valid until it is unregistered.
struct ModuleResources {
  std::uintptr_t key;
  const winhost_resource* table;
  std::size_t count;
};

// lock guards modules; every function that reads or changes the list holds it for the whole
// access.
struct Registry {
  std::mutex lock;
  std::vector<ModuleResources> modules;
};

Registry& TheRegistry() {
  // The registry is created once and never deleted, so it is still alive while other static
  // objects are being destroyed.
  static Registry* registry = new Registry;  // used from static initializers and finalizers
  return *registry;
}

// Gathers pointers to every entry of every table registered under key, in registration order, so
// Find can search them after the lock is released.
std::vector<const winhost_resource*> EntriesOf(std::uintptr_t key) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::vector<const winhost_resource*> entries;
  for (const auto& module : registry.modules)
    if (module.key == key)
      for (std::size_t i = 0; i < module.count; ++i) entries.push_back(&module.table[i]);
  return entries;
}

// An HRSRC is accepted only when its address lies inside a registered table, so a stale or
// unrelated pointer is rejected before any of its fields is read.
bool IsRegisteredEntry(const void* entry) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  for (const auto& module : registry.modules)
    if (entry >= module.table && entry < module.table + module.count) return true;
  return false;
}

// An integer id, or the "#123" form of one; -1 for a real string name.
int IntegerName(win::LPCWSTR name) {
  // With IS_INTRESOURCE the id is carried in the pointer value itself.
  if (win::IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  if (name[0] != u'#' || !name[1]) return -1;
  int value = 0;
  for (const char16_t* c = name + 1; *c; ++c) {
    // Checking before each multiply stops the value from growing without bound; "#70000" passes
    // the loop as 70000 and is rejected by the final check instead.
    if (*c < u'0' || *c > u'9' || value > 0xFFFF) return -1;
    value = value * 10 + (*c - u'0');
  }
  return value <= 0xFFFF ? value : -1;
}

constexpr int kAnyLanguage = -1;

// Finds a resource; with kAnyLanguage the neutral one is preferred, then the first.
const winhost_resource* Find(win::HMODULE module, win::LPCWSTR type, win::LPCWSTR name, int language) {
  // A module whose key is 0, or which has no tables, gives an empty list and so
  // ERROR_RESOURCE_DATA_NOT_FOUND.
  const std::uintptr_t key = ModuleKey(module);
  const auto entries = key ? EntriesOf(key) : std::vector<const winhost_resource*>();
  // String names become -1, which never equals an entry's 16-bit type or id, so only integer names
  // can be found.
  const int type_id = type ? IntegerName(type) : -1, name_id = name ? IntegerName(name) : -1;
  auto fail = [](win::DWORD error) -> const winhost_resource* {
    win::SetLastError(error);
    return nullptr;
  };
  if (entries.empty()) return fail(win::ERROR_RESOURCE_DATA_NOT_FOUND);
  // Errors are reported in order of what failed first: type, then name, then language.
  if (type_id < 0 || std::none_of(entries.begin(), entries.end(), [&](auto* e) { return e->type == type_id; }))
    return fail(win::ERROR_RESOURCE_TYPE_NOT_FOUND);
  std::vector<const winhost_resource*> named;
  for (auto* e : entries)
    if (e->type == type_id && e->id == name_id) named.push_back(e);
  if (named.empty()) return fail(win::ERROR_RESOURCE_NAME_NOT_FOUND);
  for (auto* e : named)
    if (e->language == language || (language == kAnyLanguage && e->language == 0)) return e;
  // With no neutral entry, kAnyLanguage falls back to the earliest registered match.
  if (language == kAnyLanguage) return named.front();
  return fail(win::ERROR_RESOURCE_LANG_NOT_FOUND);
}

}  // namespace
}  // namespace winhost

extern "C" void winhost_register_module_resources(const void* anchor, const winhost_resource* resources,
                                                  std::size_t count) {
  const std::uintptr_t key = winhost::ModuleKeyOfAddress(anchor);
  // A key of 0 or a null table is ignored silently; registering one module twice adds a second
  // table, searched after the first.
  if (!key || !resources) return;
  winhost::Registry& registry = winhost::TheRegistry();
  std::lock_guard guard(registry.lock);
  registry.modules.push_back({key, resources, count});
}

extern "C" void winhost_unregister_module_resources(const void* anchor) {
  const std::uintptr_t key = winhost::ModuleKeyOfAddress(anchor);
  winhost::Registry& registry = winhost::TheRegistry();
  std::lock_guard guard(registry.lock);
  // Removes every table registered under the module's key, however many times it was registered.
  std::erase_if(registry.modules, [&](const auto& module) { return module.key == key; });
}

namespace win {

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // FindResourceW takes the name before the type, while Find takes the type first.
  return reinterpret_cast<HRSRC>(const_cast<winhost_resource*>(winhost::Find(module, type, name, winhost::kAnyLanguage)));
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  // Language 0 is treated as any language, so the neutral entry is preferred.
  const int wanted = language == 0 ? winhost::kAnyLanguage : language;
  return reinterpret_cast<HRSRC>(const_cast<winhost_resource*>(winhost::Find(module, type, name, wanted)));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource || !winhost::IsRegisteredEntry(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The HGLOBAL is the resource data pointer itself, which LockResource hands back unchanged.
  return const_cast<void*>(reinterpret_cast<const winhost_resource*>(resource)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (!resource || !winhost::IsRegisteredEntry(resource)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // The stored size is narrowed to DWORD.
  return static_cast<DWORD>(reinterpret_cast<const winhost_resource*>(resource)->size);
}

const void* LockResource(HGLOBAL loaded) { return loaded; }

INT LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, INT size) {
  if (!buffer || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Strings live in blocks of 16: block id/16+1, each string its length then its characters.
  const auto* block = winhost::Find(module, RT_STRING, MAKEINTRESOURCEW(static_cast<WORD>((id >> 4) + 1)),
                                    winhost::kAnyLanguage);
  const auto* units = block ? static_cast<const char16_t*>(block->data) : nullptr;
  // The size is in bytes and the block holds UTF-16 units, so an odd last byte is ignored.
  const std::size_t unit_count = block ? block->size / 2 : 0;
  std::size_t at = 0;
  // Each string is stored as a length unit followed by that many units; id 35 reads block 3 and
  // skips 3 strings to reach its own.
  for (UINT skip = id & 15; skip > 0 && at < unit_count; --skip) at += 1 + units[at];
  const std::size_t length = at < unit_count ? units[at] : 0;
  // A zero length or a string running past the block is treated as not found, and the buffer is
  // emptied when it has room.
  if (length == 0 || at + 1 + length > unit_count) {
    if (size > 0) buffer[0] = u'\0';
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (size == 0) {  // a read-only pointer into the resource itself
    *reinterpret_cast<const char16_t**>(buffer) = units + at + 1;
    return static_cast<INT>(length);
  }
  // Copies the string into the buffer with size as its capacity and returns CopyTo's result.
  return static_cast<INT>(common::CopyTo(buffer, static_cast<std::size_t>(size), std::u16string_view(units + at + 1, length)));
}

}  // namespace win
