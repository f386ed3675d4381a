// COM on the host: one apartment per thread, counted initialisation, and
// creation of in-process classes registered in the machine's registry.
#include <string>
#include <vector>

#include "com/inproc_server.h"
#include "common/hresult.h"
#include "registry/keys.h"
#include "win/kernel.h"

namespace winhost::com {
namespace {

constexpr win::HRESULT RPC_E_CHANGED_MODE = static_cast<win::HRESULT>(0x80010106);
constexpr win::HRESULT CO_E_NOTINITIALIZED = static_cast<win::HRESULT>(0x800401F0);
constexpr win::HRESULT CO_E_ERRORINDLL = static_cast<win::HRESULT>(0x800401F9);
constexpr win::HRESULT CLASS_E_NOAGGREGATION = static_cast<win::HRESULT>(0x80040110);

// Per-thread COM state. `initialised` counts the successful CoInitializeEx calls that no
// CoUninitialize has matched yet. `model` is the concurrency model fixed by the first of those
// calls. `servers` holds one library handle for each object CoCreateInstance created successfully.
struct Apartment {
  unsigned initialised = 0;
  win::DWORD model = 0;
  std::vector<win::HMODULE> servers;  // unloaded by the last CoUninitialize
};

// thread_local gives each thread its own apartment, so initialising COM on one thread does nothing
// for another.
thread_local Apartment this_apartment;

// The library registered for the class: per user first, then per machine.
std::u16string ServerOf(const win::CLSID& clsid) {
  // ClassKeyName gives the braced upper-case form of the class id; the library's name is read from
  // the key's default value, the one with the empty name.
  const std::u16string key = u"Software\\Classes\\CLSID\\" + ClassKeyName(clsid) + u"\\InprocServer32";
  // The first root with a non-empty string value wins, so a per-user registration hides the
  // machine's.
  for (const auto root : {registry::Root::CurrentUser, registry::Root::LocalMachine}) {
    registry::Value value;
    if (registry::GetValue(root, key, u"", &value) == win::ERROR_SUCCESS &&
        (value.type == registry::REG_SZ || value.type == registry::REG_EXPAND_SZ) && !value.text.empty())
      return value.text;
  }
  // Empty means the class is not registered, which CoCreateInstance reports as
  // REGDB_E_CLASSNOTREG.
  return {};
}

}  // namespace

std::u16string ClassKeyName(const win::CLSID& clsid) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  // Writes `digits` nibbles, most significant first. Data2 0x1A2B with 4 digits takes shifts 12,
  // 8, 4 and 0 and gives "1A2B".
  auto hex = [](std::u16string& out, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
  };
  std::u16string text = u"{";
  hex(text, clsid.Data1, 8);
  text += u'-';
  hex(text, clsid.Data2, 4);
  text += u'-';
  hex(text, clsid.Data3, 4);
  text += u'-';
  // The eight Data4 bytes are written as 2 and 6, with a hyphen before the third byte; this gives
  // the last two groups of 4 and 12 digits.
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text += u'-';
    hex(text, clsid.Data4[i], 2);
  }
  return text + u"}";
}

}  // namespace winhost::com

namespace win {

HRESULT CoInitializeEx(void* reserved, DWORD model) {
  using winhost::com::this_apartment;
  if (reserved) return E_INVALIDARG;
  // The first call fixes the model. A later call asking for another model fails without being
  // counted, so it needs no CoUninitialize.
  if (this_apartment.initialised == 0) {
    this_apartment.model = model;
  } else if (this_apartment.model != model) {
    return winhost::com::RPC_E_CHANGED_MODE;
  }
  // Returns S_OK for the first call and S_FALSE for nested ones. Each success must be matched by
  // one CoUninitialize.
  return ++this_apartment.initialised == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  using winhost::com::this_apartment;
  // A surplus CoUninitialize on an uninitialised thread is ignored. Only the call that brings the
  // count to zero frees the libraries.
  if (this_apartment.initialised == 0 || --this_apartment.initialised > 0) return;
  for (HMODULE server : this_apartment.servers) FreeLibrary(server);
  this_apartment.servers.clear();
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object) {
  using namespace winhost::com;
  if (!object) return E_POINTER;
  *object = nullptr;
  if (this_apartment.initialised == 0) return CO_E_NOTINITIALIZED;
  // Aggregation is not supported, so any outer unknown is refused.
  if (outer) return CLASS_E_NOAGGREGATION;
  // Only in-process servers exist on the host.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::u16string library = ServerOf(clsid);
  if (library.empty()) return REGDB_E_CLASSNOTREG;
  const HMODULE server = LoadLibraryW(library.c_str());
  if (!server) {
    const DWORD error = GetLastError();
    // A failed load that left no last error still returns a failure, E_FAIL.
    return error ? common::HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  const auto create = reinterpret_cast<CreateInstanceEntry>(GetProcAddress(server, kCreateInstanceExport));
  if (!create) {
    FreeLibrary(server);
    // A library without the kCreateInstanceExport export is unloaded again.
    return CO_E_ERRORINDLL;
  }
  const HRESULT created = create(&clsid, &iid, object);
  // On failure *object is cleared, even if the export wrote to it, and the library is freed, so a
  // failed creation leaves nothing loaded.
  if (FAILED(created)) {
    *object = nullptr;
    FreeLibrary(server);
    return created;
  }
  // One handle is kept per created object; each one is freed by the thread's last CoUninitialize.
  this_apartment.servers.push_back(server);
  return created;
}

}  // namespace win
