// The progress callbacks the download service calls during a transfer: the
// shared base, the Download action's and the Locate action's.  Holds no OS
// code.
#pragma once

#include <cstdint>
#include <string_view>

#include "custom_actions/download_progress.h"
#include "win/urlmon.h"

namespace custom_actions {

class CMsiCustomAction;

/// A reference-counted callback.  The owner creates it with one reference,
/// hands it to the service (which adds and drops its own) and destroys it at
/// the end of the step; the count never reaches 0 while the owner holds it.
class CDownloadBindStatusCallback : public win::IBindStatusCallback {
 public:
  /// The class identifier QueryInterface answers to.
  static constexpr win::CLSID kClassId = {
      0xB506A5D1, 0x9716, 0x4F35, {0x8E, 0xD5, 0x9E, 0xCB, 0x0E, 0x9A, 0x55, 0xF8}};

  CDownloadBindStatusCallback() = default;
  virtual ~CDownloadBindStatusCallback() = default;
  CDownloadBindStatusCallback(const CDownloadBindStatusCallback&) = delete;
  CDownloadBindStatusCallback& operator=(const CDownloadBindStatusCallback&) = delete;

  win::HRESULT QueryInterface(const win::IID& iid, void** object) override;
  win::ULONG AddRef() override;
  win::ULONG Release() override;
  win::HRESULT OnStartBinding(win::DWORD reserved, win::IBinding* binding) override;
  win::HRESULT GetPriority(win::LONG* priority) override;
  win::HRESULT OnLowResource(win::DWORD reserved) override;
  win::HRESULT OnProgress(win::ULONG progress, win::ULONG total, win::ULONG status,
                          win::LPCWSTR status_text) override;
  win::HRESULT OnStopBinding(win::HRESULT result, win::LPCWSTR error) override;
  win::HRESULT GetBindInfo(win::DWORD* bind_flags, win::BINDINFO* bind_info) override;
  win::HRESULT OnDataAvailable(win::DWORD flags, win::DWORD size, win::FORMATETC* format,
                               win::STGMEDIUM* medium) override;
  win::HRESULT OnObjectAvailable(const win::IID& iid, win::IUnknown* object) override;

  virtual void OnStart() {}
  virtual void OnStop(win::HRESULT result, win::LPCWSTR error) {}
  /// Adds BINDF_NEEDFILE and BINDF_SILENTOPERATION.
  virtual void GetBindFlags(win::DWORD* bind_flags, win::BINDINFO* bind_info);
  virtual win::HRESULT OnStatus(win::ULONG progress, win::ULONG total, win::ULONG status, win::LPCWSTR status_text) {
    return win::S_OK;
  }

  /// The last reported total and bytes so far.
  std::uint32_t LastTotal() const { return total_; }
  std::uint32_t LastProgress() const { return progress_; }

 protected:
  void StoreCounts(std::uint32_t total, std::uint32_t progress) {
    total_ = total;
    progress_ = progress;
  }

 private:
  win::ULONG references_ = 1;
  std::uint32_t total_ = 0;
  std::uint32_t progress_ = 0;
};

/// Flags both action callbacks use: never the service's own user interface,
/// always the newest copy from the server.
void AdjustDownloadBindFlags(win::DWORD* bind_flags);

/// The Download action's callback: drives the progress bar and text, and
/// stops the transfer when a cancel is requested.  Registers the download
/// for the cancel protocol while it exists.
class CMsiDownload2BindStatus : public CDownloadBindStatusCallback {
 public:
  CMsiDownload2BindStatus(const CMsiCustomAction& action, std::int32_t ticks);
  ~CMsiDownload2BindStatus() override;

  void GetBindFlags(win::DWORD* bind_flags, win::BINDINFO* bind_info) override;
  win::HRESULT OnStatus(win::ULONG progress, win::ULONG total, win::ULONG status, win::LPCWSTR status_text) override;

  const DownloadProgress& Progress() const { return progress_; }

 private:
  void ReportData(std::uint32_t progress, std::uint32_t total, std::uint32_t status, std::u16string_view text);

  const CMsiCustomAction& Action;
  DownloadProgress progress_;
};

/// The Locate action's callback: stops the transfer as soon as data
/// arrives, which proves the file is there.
class CDownloadBindStatusLocate : public CDownloadBindStatusCallback {
 public:
  void GetBindFlags(win::DWORD* bind_flags, win::BINDINFO* bind_info) override;
  win::HRESULT OnStatus(win::ULONG progress, win::ULONG total, win::ULONG status, win::LPCWSTR status_text) override;
};

}  // namespace custom_actions
