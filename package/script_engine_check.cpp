// The script-engine registration check.  Holds no OS code.
#include "package/script_engine_check.h"

#include "package/isolation_aware.h"
#include "win/kernel.h"
#include "win/ole.h"

namespace {

// The language engine's class, {F414C260-6AC0-11CF-B6D1-00AA00BBBB58}.
constexpr win::CLSID kScriptEngineClass = {0xF414C260, 0x6AC0, 0x11CF, {0xB6, 0xD1, 0x00, 0xAA, 0x00, 0xBB, 0xBB, 0x58}};
constexpr char16_t kScriptEngineLibrary[] = u"JScript.dll";
constexpr char kRegisterEntry[] = "DllRegisterServer";
constexpr unsigned kFirstCheckedMajorVersion = 6;

using RegisterServer = win::HRESULT (*)();

bool PlatformNeedsTheCheck() { return (win::GetVersion() & 0xFF) >= kFirstCheckedMajorVersion; }

// Loads the engine's library and calls its registration entry point once.
// Returns the library to unload, or nullptr.
win::HMODULE RegisterEngine() {
  const win::HMODULE library = IsolationAwareLoadLibraryW(kScriptEngineLibrary);
  if (!library) return nullptr;
  if (const auto entry = reinterpret_cast<RegisterServer>(win::GetProcAddress(library, kRegisterEntry))) {
    try {
      entry();  // its result is not examined
    } catch (...) {
    }
  }
  return library;
}

}  // namespace

void CheckScriptEngineRegistration() {
  if (!PlatformNeedsTheCheck()) return;
  win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
  win::IUnknown* instance = nullptr;
  const win::HRESULT created = win::CoCreateInstance(kScriptEngineClass, nullptr, win::CLSCTX_SERVER, win::IID_IUnknown,
                                                     reinterpret_cast<void**>(&instance));
  win::HMODULE library = nullptr;
  if (created == win::REGDB_E_CLASSNOTREG) library = RegisterEngine();
  if (instance) {
    try {
      instance->Release();
    } catch (...) {
    }
  }
  if (library) win::FreeLibrary(library);
  win::CoUninitialize();
}
