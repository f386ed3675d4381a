// GetModuleHandleW and GetModuleFileNameW over the dynamic loader.  A module
// is known by its load address, which is what dl_iterate_phdr and the
// loader's link map both report.
#include "kernel/module_handles.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "kernel/path_text.h"
#include "win/kernel.h"

namespace winhost {
namespace {

struct AddressSearch {
  std::uintptr_t address;
  std::uintptr_t key = 0;
  bool found = false;
};

// A callback for dl_iterate_phdr; returning 1 stops the walk at the first object that holds the
// address. Example: with dlpi_addr 0x7f0000000000 and a PT_LOAD segment at p_vaddr 0x1000 with
// p_memsz 0x2000, the addresses from 0x7f0000001000 up to but not including 0x7f0000003000 match.
int FindObjectOfAddress(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<AddressSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address < start + segment.p_memsz) {
      search->key = info->dlpi_addr;
      search->found = true;
      return 1;
    }
  }
  return 0;
}

struct NameSearch {
  std::string wanted;  // file name without folder and without .dll/.so/.exe
  std::string path;
};

// Suffixes are checked in the order .dll, .so, .exe, and each may be removed. "C:/x/JScript.DLL"
// gives "JScript", and "a.so.dll" gives "a", because ".dll" is removed first and then ".so".
std::string Stem(std::string name) {
  const auto slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (const char* suffix : {".dll", ".so", ".exe"}) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0) name.resize(name.size() - n);
  }
  return name;
}

int FindObjectNamed(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<NameSearch*>(data);
  // Entries without a name, such as the main program's, are skipped. GetModuleHandleW matches the
  // executable by its own path instead.
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  if (strcasecmp(Stem(info->dlpi_name).c_str(), search->wanted.c_str()) != 0) return 0;
  search->path = info->dlpi_name;
  return 1;
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so the count it returns sets the length. A failure gives
  // an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

win::HMODULE ExecutableModule() {
  void* self = dlopen(nullptr, RTLD_LAZY);
  return reinterpret_cast<win::HMODULE>(self);
}

// l_addr is the same base that dl_iterate_phdr reports as dlpi_addr. Keys from this function and
// from ModuleKeyOfAddress therefore compare equal for the same object.
std::uintptr_t ModuleKey(win::HMODULE module) {
  link_map* map = nullptr;
  void* handle = module ? reinterpret_cast<void*>(module) : reinterpret_cast<void*>(ExecutableModule());
  if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
  // The executable may be loaded at address 0; keys must never be 0.
  return map->l_addr ? map->l_addr : 1;
}

std::uintptr_t ModuleKeyOfAddress(const void* address) {
  AddressSearch search{reinterpret_cast<std::uintptr_t>(address)};
  dl_iterate_phdr(&FindObjectOfAddress, &search);
  if (!search.found) return 0;
  // This maps 0 to 1 in the same way as ModuleKey, so a key of the executable loaded at 0 matches
  // by either route.
  return search.key ? search.key : 1;
}

std::string ModuleFilePath(win::HMODULE module) {
  // The executable is recognised by its key and its file is read from /proc/self/exe.
  if (!module || ModuleKey(module) == ModuleKey(nullptr)) return ExecutablePath();
  link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  char resolved[PATH_MAX];
  // realpath resolves links. When that fails, the loader's own name is returned unchanged.
  return realpath(map->l_name, resolved) ? std::string(resolved) : std::string(map->l_name);
}

}  // namespace winhost

namespace win {

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return winhost::ExecutableModule();
  const std::string wanted = winhost::Stem(winhost::HostPath(name));
  // Names are compared by stem without regard to case, so "app.exe" or "APP" finds the executable
  // "app".
  if (strcasecmp(wanted.c_str(), winhost::Stem(winhost::ExecutablePath()).c_str()) == 0)
    return winhost::ExecutableModule();
  winhost::NameSearch search{wanted, {}};
  // The first loaded object whose stem matches is used.
  dl_iterate_phdr(&winhost::FindObjectNamed, &search);
  // RTLD_NOLOAD finds the loaded object without loading anything; the extra
  // reference it takes is given back at once, as GetModuleHandleW takes none.
  void* module = search.path.empty() ? nullptr : dlopen(search.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(module);
  return reinterpret_cast<HMODULE>(module);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  const std::string path = winhost::ModuleFilePath(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::u16string wide = winhost::WidePath(path);
  // The module is looked up before the buffer is checked, so an unknown module reports
  // ERROR_MOD_NOT_FOUND even when no buffer is given.
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  common::CopyTo(buffer, size, wide);
  // Example: a 10-character path with size 10 is cut to 9 characters plus the terminator. The call
  // then returns 10 with ERROR_INSUFFICIENT_BUFFER set.
  if (wide.size() >= size) {  // cut, terminated, and the full size returned
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // The last error is cleared on success, so callers can tell a path that fits from one that was
  // cut.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(wide.size());
}

}  // namespace win
