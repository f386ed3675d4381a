// A stand-in for the system's script-engine library, built in variants:
// with or without DllRegisterServer, and with or without a COM class.  Each
// event (load, unload, register, create, release) is appended as a line to
// the file named by TESSALY_SCRIPT_LOG.
#include <cstdio>
#include <cstdlib>

#include "win/ole.h"

namespace {

void Log(const char* event) {
  const char* path = std::getenv("TESSALY_SCRIPT_LOG");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", event);
    std::fclose(file);
  }
}

__attribute__((constructor)) void OnLoad() { Log("load"); }
__attribute__((destructor)) void OnUnload() { Log("unload"); }

#if WITH_CLASS
class Engine final : public win::IUnknown {
 public:
  win::HRESULT QueryInterface(const win::IID& iid, void** object) override {
    *object = iid == win::IID_IUnknown ? this : nullptr;
    if (!*object) return win::E_NOINTERFACE;
    AddRef();
    return win::S_OK;
  }
  win::ULONG AddRef() override { return ++references_; }
  win::ULONG Release() override {
    const win::ULONG left = --references_;
    if (left == 0) {
      Log("release");
      delete this;
    }
    return left;
  }

 private:
  win::ULONG references_ = 1;
};
#endif

}  // namespace

#if WITH_REGISTER
extern "C" __attribute__((visibility("default"))) win::HRESULT DllRegisterServer() {
  Log("register");
  return win::S_OK;
}
#endif

#if WITH_CLASS
extern "C" __attribute__((visibility("default"))) win::HRESULT winhost_create_instance(const win::CLSID*,
                                                                                        const win::IID* iid,
                                                                                        void** object) {
  if (!(*iid == win::IID_IUnknown)) return win::E_NOINTERFACE;
  Log("create");
  *object = static_cast<win::IUnknown*>(new Engine);
  return win::S_OK;
}
#endif
