// The caller's bind-status callback during one download call: one reference
// held for the call, the start and stop notifications, and the progress
// reports with the caller's answer (E_ABORT stops the transfer).
#pragma once

#include <cstdint>
#include <string>

#include "win/urlmon.h"

namespace winhost {

class BindSession {
 public:
  /// AddRef, GetBindInfo and OnStartBinding (callback may be null).
  BindSession(win::IBindStatusCallback* callback, std::u16string location);
  /// OnStopBinding with the result given to Finish (E_FAIL when none), then
  /// Release.
  ~BindSession();
  BindSession(const BindSession&) = delete;
  BindSession& operator=(const BindSession&) = delete;

  /// BINDSTATUS_FINDINGRESOURCE with the host name.  False to stop.
  bool FindingResource(const std::u16string& host);
  /// BINDSTATUS_BEGINDOWNLOADDATA once, then DOWNLOADINGDATA at most every
  /// 100 ms (a report costs the caller work; the bar needs no more).  False
  /// when the caller asked to stop.
  bool Data(std::uint64_t so_far, std::uint64_t total);
  /// BINDSTATUS_BEGINDOWNLOADDATA if not yet sent, then ENDDOWNLOADDATA.
  bool End(std::uint64_t total);

  /// True once the caller answered E_ABORT (or its callback threw).
  bool stopped() const { return stopped_; }
  void Finish(win::HRESULT result) { result_ = result; }

 private:
  bool Report(std::uint64_t so_far, std::uint64_t total, win::ULONG status, const std::u16string& text);

  win::IBindStatusCallback* callback_;
  std::u16string location_;
  bool begun_ = false;
  bool stopped_ = false;
  std::uint64_t last_report_ms_ = 0;
  win::HRESULT result_ = win::E_FAIL;
};

}  // namespace winhost
