// COM (ole32) and the URL download service (urlmon, wininet).
//
// The portable COM interfaces of platform/include are plain C++ classes; on
// 32-bit Windows their calls differ from COM's (thiscall against stdcall).
// So objects never cross as they are: a platform object is handed to the
// system inside an UnknownBridge, and the system's progress callback is
// handed to the download service inside a BindStatusBridge.
#include "windows_api.h"

using namespace win32;

namespace {

/// A platform COM object as the portable IUnknown.  Owns one reference.
/// Only IUnknown itself is bridged, so only IUnknown can be asked for.
class UnknownBridge final : public win::IUnknown {
 public:
  explicit UnknownBridge(::IUnknown* object) : object_(object) {}

  win::HRESULT QueryInterface(const win::IID& iid, void** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!(iid == win::IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *result = static_cast<win::IUnknown*>(this);
    return S_OK;
  }
  win::ULONG AddRef() override { return ++references_; }
  win::ULONG Release() override {
    const win::ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~UnknownBridge() { object_->Release(); }

  ::IUnknown* object_;
  win::ULONG references_ = 1;
};

/// The system's progress callback as the platform's IBindStatusCallback.
/// Holds a reference to the callback while the service holds the bridge.
class BindStatusBridge final : public ::IBindStatusCallback {
 public:
  explicit BindStatusBridge(win::IBindStatusCallback* callback) : callback_(callback) { callback_->AddRef(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IBindStatusCallback)) return E_NOINTERFACE;
    AddRef();
    *result = static_cast<::IBindStatusCallback*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD reserved, ::IBinding*) override {
    return callback_->OnStartBinding(reserved, nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override {
    return callback_->GetPriority(reinterpret_cast<win::LONG*>(priority));
  }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD reserved) override { return callback_->OnLowResource(reserved); }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG total, ULONG status, LPCWSTR text) override {
    return callback_->OnProgress(progress, total, status, Portable(text));
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) override {
    return callback_->OnStopBinding(result, Portable(error));
  }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* bind_flags, ::BINDINFO* info) override {
    win::BINDINFO portable{};
    if (info) {
      portable.cbSize = sizeof portable;
      portable.grfBindInfoF = info->grfBindInfoF;
      portable.dwBindVerb = info->dwBindVerb;
      portable.dwOptions = info->dwOptions;
      portable.dwOptionsFlags = info->dwOptionsFlags;
      portable.dwCodePage = info->dwCodePage;
    }
    const HRESULT result =
        callback_->GetBindInfo(reinterpret_cast<win::DWORD*>(bind_flags), info ? &portable : nullptr);
    if (info) {
      info->grfBindInfoF = portable.grfBindInfoF;
      info->dwBindVerb = portable.dwBindVerb;
      info->dwOptions = portable.dwOptions;
      info->dwOptionsFlags = portable.dwOptionsFlags;
      info->dwCodePage = portable.dwCodePage;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, ::FORMATETC* format,
                                            ::STGMEDIUM* medium) override {
    return callback_->OnDataAvailable(flags, size, reinterpret_cast<win::FORMATETC*>(format),
                                      reinterpret_cast<win::STGMEDIUM*>(medium));
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID iid, ::IUnknown* object) override {
    if (!object) return callback_->OnObjectAvailable(Guid(iid), nullptr);
    object->AddRef();
    auto* bridged = new UnknownBridge(object);
    const HRESULT result = callback_->OnObjectAvailable(Guid(iid), bridged);
    bridged->Release();
    return result;
  }

 private:
  ~BindStatusBridge() { callback_->Release(); }

  win::IBindStatusCallback* callback_;
  LONG references_ = 1;
};

/// The bridge the service gets for a callback, or none; released by the caller.
BindStatusBridge* BridgeFor(win::IBindStatusCallback* callback) {
  return callback ? new BindStatusBridge(callback) : nullptr;
}

void Drop(BindStatusBridge* bridge) {
  if (bridge) bridge->Release();
}

}  // namespace

namespace win {

// ---- COM -------------------------------------------------------------------

HRESULT CoCreateGuid(GUID* guid) { return ::CoCreateGuid(reinterpret_cast<::GUID*>(guid)); }
INT StringFromGUID2(const GUID& guid, LPWSTR buffer, INT size) {
  return ::StringFromGUID2(Guid(guid), Wide(buffer), size);
}
HRESULT CoInitializeEx(void* reserved, DWORD model) { return ::CoInitializeEx(reserved, model); }
void CoUninitialize() { ::CoUninitialize(); }

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Aggregation would need the platform to call into a portable object.
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
  ::IUnknown* created = nullptr;
  const HRESULT result = ::CoCreateInstance(Guid(clsid), nullptr, context, ::IID_IUnknown,
                                             reinterpret_cast<void**>(&created));
  if (SUCCEEDED(result) && created) *object = static_cast<IUnknown*>(new UnknownBridge(created));
  return result;
}

// ---- URL download service ----------------------------------------------------

// The caller object is never passed on: the system has none to give, and a
// portable object could not be handed to the service as it is.
HRESULT URLDownloadToFileW(IUnknown*, LPCWSTR url, LPCWSTR path, DWORD reserved, IBindStatusCallback* callback) {
  BindStatusBridge* bridge = BridgeFor(callback);
  const HRESULT result = ::URLDownloadToFileW(nullptr, Wide(url), Wide(path), reserved, bridge);
  Drop(bridge);
  return result;
}

HRESULT URLDownloadToCacheFileW(IUnknown*, LPCWSTR url, LPWSTR file_name, DWORD size, DWORD reserved,
                                IBindStatusCallback* callback) {
  BindStatusBridge* bridge = BridgeFor(callback);
  const HRESULT result = ::URLDownloadToCacheFileW(nullptr, Wide(url), Wide(file_name), size, reserved, bridge);
  Drop(bridge);
  return result;
}

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* length, DWORD flags) {
  return ::InternetCanonicalizeUrlW(Wide(url), Wide(buffer), Dwords(length), flags);
}

HRESULT CoInternetQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, void* buffer, DWORD size,
                            DWORD* size_out, DWORD reserved) {
  return ::CoInternetQueryInfo(Wide(url), static_cast<::QUERYOPTION>(option), flags, buffer, size,
                               Dwords(size_out), reserved);
}

}  // namespace win
