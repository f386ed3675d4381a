// A bind-status callback for tests that records what the download service
// tells it and can answer E_ABORT at a chosen moment.
#pragma once

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/urlmon.h"

namespace urlmon_test {

// One OnProgress call as received. A null text is stored as (null), so comparisons never meet a
// null pointer.
struct Report {
  win::ULONG status;
  win::ULONG progress;
  win::ULONG total;
  std::u16string text;
};

// Counts its references but never frees itself. The test owns it and can read references and
// peak_references after a download to check that every AddRef was matched.
class RecordingCallback : public win::IBindStatusCallback {
 public:
  /// Answer E_ABORT to this status (0 = never) once progress reaches
  /// `abort_at_bytes`.
  win::ULONG abort_status = 0;
  win::ULONG abort_at_bytes = 0;
  bool throw_on_data = false;
  /// Answer E_ABORT when this says so of a report (already the last of
  /// `reports` when it is asked).
  std::function<bool(const Report&)> abort_when;

  std::vector<Report> reports;
  int starts = 0;
  int stops = 0;
  // 1 differs from both S_OK and E_ABORT, so a test can tell a real stop result from no stop at
  // all.
  win::HRESULT stop_result = 1;
  win::ULONG references = 1;
  win::ULONG peak_references = 1;

  win::HRESULT QueryInterface(const win::IID& iid, void** object) override {
    if (!object) return win::E_INVALIDARG;
    if (iid == win::IID_IUnknown || iid == win::IID_IBindStatusCallback) {
      *object = this;
      AddRef();
      return win::S_OK;
    }
    *object = nullptr;
    return win::E_NOINTERFACE;
  }
  win::ULONG AddRef() override {
    peak_references = std::max(peak_references, ++references);
    return references;
  }
  win::ULONG Release() override { return --references; }  // owned by the test
  win::HRESULT OnStartBinding(win::DWORD, win::IBinding*) override { return ++starts, win::S_OK; }
  win::HRESULT GetPriority(win::LONG*) override { return win::S_OK; }
  win::HRESULT OnLowResource(win::DWORD) override { return win::S_OK; }
  // The report is stored before any answer, so even a throw or an abort leaves it in reports, and
  // abort_when sees it as the last entry. The throw is checked first and happens only on data
  // reports. A match on abort_status also needs progress at or past abort_at_bytes, so with 0 the
  // first report of that status aborts.
  win::HRESULT OnProgress(win::ULONG progress, win::ULONG total, win::ULONG status, win::LPCWSTR text) override {
    reports.push_back({status, progress, total, text ? std::u16string(text) : u"(null)"});
    if (throw_on_data && status == win::BINDSTATUS_DOWNLOADINGDATA) throw std::runtime_error("callback fault");
    if (abort_status == status && progress >= abort_at_bytes) return win::E_ABORT;
    if (abort_when && abort_when(reports.back())) return win::E_ABORT;
    return win::S_OK;
  }
  win::HRESULT OnStopBinding(win::HRESULT result, win::LPCWSTR) override {
    ++stops;
    stop_result = result;
    return win::S_OK;
  }
  win::HRESULT GetBindInfo(win::DWORD* flags, win::BINDINFO* info) override {
    *flags |= win::BINDF_NEEDFILE | win::BINDF_SILENTOPERATION;
    // Adds the file-result and silent flags to those the caller passed, and rejects a BINDINFO
    // whose cbSize differs from this header's struct.
    return info && info->cbSize == sizeof(win::BINDINFO) ? win::S_OK : win::E_INVALIDARG;
  }
  win::HRESULT OnDataAvailable(win::DWORD, win::DWORD, win::FORMATETC*, win::STGMEDIUM*) override { return win::S_OK; }
  win::HRESULT OnObjectAvailable(const win::IID&, win::IUnknown*) override { return win::S_OK; }

  std::vector<win::ULONG> Statuses() const {
    std::vector<win::ULONG> out;
    for (const auto& r : reports) out.push_back(r.status);
    return out;
  }
  int Count(win::ULONG status) const {
    int n = 0;
    // Each comparison adds 0 or 1, so n counts only the reports with exactly this status.
    for (const auto& r : reports) n += r.status == status;
    return n;
  }
};

}  // namespace urlmon_test
