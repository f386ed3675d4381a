// Activation contexts: the side-by-side manifest a module carries, made
// active around a library load (isolation-aware loading).
#pragma once

#include "win/errors.h"
#include "win/kernel.h"
#include "win/types.h"

namespace win {

struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  WORD wProcessorArchitecture;
  WORD wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};

constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x8;
constexpr DWORD ACTCTX_FLAG_HMODULE_VALID = 0x80;
/// The manifest resource id meant for isolation-aware loading.
inline LPCWSTR ISOLATIONAWARE_MANIFEST_RESOURCE_ID() { return MAKEINTRESOURCEW(2); }
using ULONG_PTR = std::uintptr_t;

/// INVALID_HANDLE_VALUE on failure: ERROR_RESOURCE_*_NOT_FOUND when the
/// module has no such manifest, ERROR_CALL_NOT_IMPLEMENTED (120) where the
/// platform offers no activation contexts.
HANDLE CreateActCtxW(const ACTCTXW* context);
BOOL ActivateActCtx(HANDLE context, ULONG_PTR* cookie);
/// Deactivates the context that `cookie` activated; it must be the innermost.
BOOL DeactivateActCtx(DWORD flags, ULONG_PTR cookie);
void ReleaseActCtx(HANDLE context);

}  // namespace win
