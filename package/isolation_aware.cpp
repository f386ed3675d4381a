// Isolation-aware library loading.  Holds no OS code.
#include "package/isolation_aware.h"

#include "win/activation.h"
#include "win/errors.h"
#include "win/kernel.h"

namespace {

constexpr win::DWORD kCallNotImplemented = win::ERROR_CALL_NOT_IMPLEMENTED;

// Used from the run's one thread (the package objects' thread).
struct ProcessContext {
  IsolationMode mode = IsolationMode::Undecided;
  win::HANDLE context = win::INVALID_HANDLE_VALUE;  // kept for the life of the process
};

ProcessContext& TheContext() {
  static ProcessContext* context = new ProcessContext;  // used until the process ends
  return *context;
}

// Sets up the executable's context on first use; the mode to load with.
IsolationMode Prepare(ProcessContext& process) {
  if (process.mode != IsolationMode::Undecided) return process.mode;
  win::ACTCTXW request{};
  request.cbSize = sizeof request;
  request.dwFlags = win::ACTCTX_FLAG_HMODULE_VALID | win::ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.hModule = win::GetModuleHandleW(nullptr);
  request.lpResourceName = win::ISOLATIONAWARE_MANIFEST_RESOURCE_ID();
  const win::HANDLE context = win::CreateActCtxW(&request);
  if (context != win::INVALID_HANDLE_VALUE) {
    process.context = context;
    process.mode = IsolationMode::WithContext;
  } else {
    process.mode = ModeAfterFailedContext(win::GetLastError());
  }
  return process.mode;
}

}  // namespace

IsolationMode ModeAfterFailedContext(win::DWORD error) {
  switch (error) {
    case kCallNotImplemented:
    case win::ERROR_PROC_NOT_FOUND: return IsolationMode::Plain;
    case win::ERROR_RESOURCE_DATA_NOT_FOUND:
    case win::ERROR_RESOURCE_TYPE_NOT_FOUND:
    case win::ERROR_RESOURCE_NAME_NOT_FOUND:
    case win::ERROR_RESOURCE_LANG_NOT_FOUND: return IsolationMode::NoContext;
    default: return IsolationMode::Undecided;
  }
}

win::HMODULE IsolationAwareLoadLibraryW(win::LPCWSTR name) {
  ProcessContext& process = TheContext();
  const IsolationMode mode = Prepare(process);
  if (mode == IsolationMode::Plain || mode == IsolationMode::NoContext) return win::LoadLibraryW(name);
  if (mode != IsolationMode::WithContext) return nullptr;
  win::ULONG_PTR cookie = 0;
  if (!win::ActivateActCtx(process.context, &cookie)) return nullptr;
  const win::HMODULE library = win::LoadLibraryW(name);
  const win::DWORD load_error = win::GetLastError();
  win::DeactivateActCtx(0, cookie);
  win::SetLastError(load_error);
  return library;
}
