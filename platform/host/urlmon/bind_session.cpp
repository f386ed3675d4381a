// Calls into the caller's bind-status callback.  The callback is the caller's
// code: nothing it throws may cross into the transfer library, so every call
// is fenced, and a throw counts as a request to stop.
#include "urlmon/bind_session.h"

#include "urlmon/monotonic_clock.h"

namespace winhost {
namespace {

// Minimum gap between DOWNLOADINGDATA reports after the first one. For example, Data calls at 0,
// 40 and 120 ms report at 0 ms (together with BEGIN) and at 120 ms, and skip 40 ms.
constexpr std::uint64_t kReportIntervalMs = 100;

// OnProgress takes 32-bit counts, so larger byte counts stop at 0xFFFFFFFF instead of wrapping
// round to small numbers.
win::ULONG Clamp(std::uint64_t count) { return count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<win::ULONG>(count); }

}  // namespace

BindSession::BindSession(win::IBindStatusCallback* callback, std::u16string location)
    : callback_(callback), location_(std::move(location)) {
  // With no callback the session reports nothing: Report answers true and the destructor returns
  // at once.
  if (!callback_) return;
  // A throw from any of these calls marks the session stopped, so Download returns E_ABORT without
  // fetching anything.
  try {
    callback_->AddRef();
    win::DWORD flags = 0;
    win::BINDINFO info{};
    info.cbSize = sizeof info;
    // The flags and bind info the caller fills in are not read afterwards.
    callback_->GetBindInfo(&flags, &info);
    callback_->OnStartBinding(0, nullptr);
  } catch (...) {
    stopped_ = true;
  }
}

BindSession::~BindSession() {
  if (!callback_) return;
  // The two calls are fenced separately, so a throw from OnStopBinding still lets Release run.
  try {
    callback_->OnStopBinding(result_, nullptr);
  } catch (...) {
  }
  try {
    callback_->Release();
  } catch (...) {
  }
}

bool BindSession::Report(std::uint64_t so_far, std::uint64_t total, win::ULONG status, const std::u16string& text) {
  // Once stopped, the caller hears no more progress, and every later report answers false.
  if (stopped_) return false;
  if (!callback_) return true;
  try {
    // Only E_ABORT stops the transfer; any other failure code from OnProgress is ignored.
    if (callback_->OnProgress(Clamp(so_far), Clamp(total), status, text.c_str()) == win::E_ABORT) stopped_ = true;
  } catch (...) {
    stopped_ = true;
  }
  return !stopped_;
}

bool BindSession::FindingResource(const std::u16string& host) {
  return Report(0, 0, win::BINDSTATUS_FINDINGRESOURCE, host);
}

bool BindSession::Data(std::uint64_t so_far, std::uint64_t total) {
  const std::uint64_t now = MonotonicMs();
  // The first call sends BEGIN and then DOWNLOADINGDATA back to back, without waiting for the
  // interval.
  if (!begun_) {
    begun_ = true;
    last_report_ms_ = now;
    if (!Report(so_far, total, win::BINDSTATUS_BEGINDOWNLOADDATA, location_)) return false;
    return Report(so_far, total, win::BINDSTATUS_DOWNLOADINGDATA, location_);
  }
  // A skipped report still returns the stop state, so a cancel made earlier keeps ending the
  // transfer.
  if (now - last_report_ms_ < kReportIntervalMs) return !stopped_;
  last_report_ms_ = now;
  return Report(so_far, total, win::BINDSTATUS_DOWNLOADINGDATA, location_);
}

bool BindSession::End(std::uint64_t total) {
  // With no Data call before it (for example an empty file), BEGIN is still sent so that END
  // follows it.
  if (!begun_) {
    begun_ = true;
    if (!Report(0, total, win::BINDSTATUS_BEGINDOWNLOADDATA, location_)) return false;
  }
  return Report(total, total, win::BINDSTATUS_ENDDOWNLOADDATA, location_);
}

}  // namespace winhost
