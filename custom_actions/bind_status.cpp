// The shared progress-callback base and the Locate action's callback.
#include "custom_actions/bind_status.h"

namespace custom_actions {

// Answers only to IUnknown and kClassId. Any other IID clears *object and returns E_NOINTERFACE,
// as COM requires.
win::HRESULT CDownloadBindStatusCallback::QueryInterface(const win::IID& iid, void** object) {
  if (!object) return win::E_INVALIDARG;
  if (iid == win::IID_IUnknown || iid == kClassId) {
    *object = this;
    AddRef();
    return win::S_OK;
  }
  *object = nullptr;
  return win::E_NOINTERFACE;
}

win::ULONG CDownloadBindStatusCallback::AddRef() { return ++references_; }

// The count starts at 1 for the owner, so the service's AddRef and Release pairs never bring it to
// 0. The owner's final Release deletes the object, and nothing may touch it afterwards.
win::ULONG CDownloadBindStatusCallback::Release() {
  if (--references_ == 0) {
    delete this;
    return 0;
  }
  return references_;
}

// The callback's own work may throw (out of memory while building a text);
// nothing of that may reach the download service.
win::HRESULT CDownloadBindStatusCallback::OnStartBinding(win::DWORD, win::IBinding*) {
  try {
    OnStart();
  } catch (...) {
  }
  return win::S_OK;
}

win::HRESULT CDownloadBindStatusCallback::GetPriority(win::LONG*) { return win::S_OK; }
win::HRESULT CDownloadBindStatusCallback::OnLowResource(win::DWORD) { return win::S_OK; }

// Whatever OnStatus returns goes back to the service, and E_ABORT from a subclass stops the
// transfer. A thrown exception becomes S_OK, so the transfer goes on.
win::HRESULT CDownloadBindStatusCallback::OnProgress(win::ULONG progress, win::ULONG total, win::ULONG status,
                                                     win::LPCWSTR status_text) {
  try {
    return OnStatus(progress, total, status, status_text);
  } catch (...) {
    return win::S_OK;
  }
}

win::HRESULT CDownloadBindStatusCallback::OnStopBinding(win::HRESULT result, win::LPCWSTR error) {
  try {
    OnStop(result, error);
  } catch (...) {
  }
  return win::S_OK;
}

// GetBindInfo always reports S_OK. Subclasses change the flags only through the virtual
// GetBindFlags.
win::HRESULT CDownloadBindStatusCallback::GetBindInfo(win::DWORD* bind_flags, win::BINDINFO* bind_info) {
  try {
    GetBindFlags(bind_flags, bind_info);
  } catch (...) {
  }
  return win::S_OK;
}

win::HRESULT CDownloadBindStatusCallback::OnDataAvailable(win::DWORD, win::DWORD, win::FORMATETC*, win::STGMEDIUM*) {
  return win::S_OK;
}

win::HRESULT CDownloadBindStatusCallback::OnObjectAvailable(const win::IID&, win::IUnknown*) { return win::S_OK; }

void CDownloadBindStatusCallback::GetBindFlags(win::DWORD* bind_flags, win::BINDINFO*) {
  // Flags are ORed in, which keeps any bits the service already set. A null pointer is ignored.
  if (bind_flags) *bind_flags |= win::BINDF_NEEDFILE | win::BINDF_SILENTOPERATION;
}

void AdjustDownloadBindFlags(win::DWORD* bind_flags) {
  if (!bind_flags) return;
  *bind_flags &= ~win::BINDF_FWD_BACK;
  *bind_flags |= win::BINDF_GETNEWESTVERSION;
}

// The base flags go in first and the shared adjustment second, the same order the Download
// callback uses.
void CDownloadBindStatusLocate::GetBindFlags(win::DWORD* bind_flags, win::BINDINFO* bind_info) {
  CDownloadBindStatusCallback::GetBindFlags(bind_flags, bind_info);
  AdjustDownloadBindFlags(bind_flags);
}

// Statuses that come before data, such as finding the resource or connecting, pass with S_OK. The
// first begin, downloading or end data status aborts.
win::HRESULT CDownloadBindStatusLocate::OnStatus(win::ULONG, win::ULONG, win::ULONG status, win::LPCWSTR) {
  const bool data_arrives = status == win::BINDSTATUS_BEGINDOWNLOADDATA ||
                            status == win::BINDSTATUS_DOWNLOADINGDATA || status == win::BINDSTATUS_ENDDOWNLOADDATA;
  return data_arrives ? win::E_ABORT : win::S_OK;
}

}  // namespace custom_actions
