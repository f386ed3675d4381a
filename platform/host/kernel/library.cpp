// Library loading: Windows library names are mapped to host shared objects.
//
// A name with a folder in it is loaded from that path as it stands.  A bare
// name ("JScript.dll") loses its ".dll", gains ".so", and is looked for,
// without regard to case, in the folder of libwinhost.so (build/lib) and in
// the machine's system folder (WINHOST_ROOT/drive_c/windows/system32).
// GetProcAddress accepts the decorated stdcall name ("_Locate@4") and finds
// the plain exported symbol ("Locate"): ELF has no stdcall decoration.
#include <dirent.h>
#include <unistd.h>
#include <dlfcn.h>
#include <strings.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "kernel/path_text.h"
#include "machine/profile.h"
#include "win/errors.h"
#include "win/kernel.h"

namespace winhost {
namespace {

std::string FolderOfThisLibrary() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&FolderOfThisLibrary), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string FindNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string SharedObjectName(std::string name) {
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0) name.resize(name.size() - 4);
  return name + ".so";
}

std::string ResolveLibrary(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string file = SharedObjectName(name);
  for (const std::string& folder : {FolderOfThisLibrary(), SystemFolderHostPath()}) {
    std::string found = FindNoCase(folder, file);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace
}  // namespace winhost

namespace win {

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = winhost::ResolveLibrary(winhost::HostPath(name));
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // A file that exists but is not a loadable library.
    SetLastError(access(path.c_str(), F_OK) == 0 ? 193 /* ERROR_BAD_EXE_FORMAT */ : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string symbol = name;
  // "_Name@N" is the stdcall decoration of Name.
  const auto at = symbol.rfind('@');
  if (symbol.size() > 1 && symbol[0] == '_' && at != std::string::npos && at > 1 &&
      symbol.find_first_not_of("0123456789", at + 1) == std::string::npos && at + 1 < symbol.size())
    symbol = symbol.substr(1, at - 1);
  void* address = dlsym(reinterpret_cast<void*>(module), symbol.c_str());
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace win
