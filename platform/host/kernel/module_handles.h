// Module handles on the host: the dynamic loader's handles, the executable's
// included, and a key that tells which loaded object a handle or an address
// belongs to.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace winhost {

/// The loader's handle of the executable (what GetModuleHandleW(nullptr) gives).
win::HMODULE ExecutableModule();
/// The load address of a module (nullptr: the executable); 0 when the handle
/// is not a module.
std::uintptr_t ModuleKey(win::HMODULE module);
/// The load address of the module that holds `address`; 0 when none does.
std::uintptr_t ModuleKeyOfAddress(const void* address);
/// The file of a module (nullptr: the executable); empty when unknown.
std::string ModuleFilePath(win::HMODULE module);

}  // namespace winhost
