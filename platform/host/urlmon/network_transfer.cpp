// Tries of one transfer: a try that breaks once the body has begun is
// followed by another after a pause (1, then 2, then 4 seconds, so that a
// restarting server or a short outage passes), at most three times.  The
// callback sees one transfer, and can cancel during a pause.  The retries and
// their reasons go to the caller's log.
#include "urlmon/network_transfer.h"

#include <algorithm>
#include <mutex>

#include "common/text.h"
#include "machine/caller_log.h"
#include "urlmon/monotonic_clock.h"
#include "urlmon/transfer_state.h"
#include "win/urlmon.h"

namespace winhost {
namespace {

constexpr int kMaxRetries = 3;
constexpr std::uint64_t kFirstPauseMs = 1000;
constexpr std::uint64_t kPauseStepMs = 50;

void InitializeLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// Repeats the last progress report while pausing, so that a cancel ends the
/// pause at once; false when the caller cancelled.
bool PauseBeforeRetry(BindSession& session, const NetworkTransfer& transfer, std::uint64_t milliseconds) {
  const std::uint64_t end = MonotonicMs() + milliseconds;
  for (std::uint64_t now = MonotonicMs(); now < end; now = MonotonicMs()) {
    SleepMs(std::min(kPauseStepMs, end - now));
    if (!session.Data(transfer.reported_so_far(), transfer.reported_total())) return false;
  }
  return true;
}

std::u16string Bytes(std::uint64_t count) { return common::ToDecimal(static_cast<std::int64_t>(count)); }

void LogRetry(const Location& location, const NetworkTransfer& transfer, CURLcode code, int retry,
              std::uint64_t pause_ms) {
  const std::u16string what = code == CURLE_COULDNT_CONNECT
                                  ? u"the server could not be reached"
                                  : u"the connection broke after " + Bytes(transfer.bytes_saved()) + u" bytes";
  const std::uint64_t from = transfer.ResumePoint();
  WriteCallerLog(u"Download from " + location.host + u": " + what + u" (" +
                 common::FromUtf8(transfer.FailureText(code)) + u"); trying again in " + Bytes(pause_ms / 1000) +
                 u" s " + (from > 0 ? u"from byte " + Bytes(from) : std::u16string(u"from the first byte")) +
                 u", retry " + Bytes(static_cast<std::uint64_t>(retry)) + u" of " + Bytes(kMaxRetries) + u".");
}

void LogAfterTry(const Location& location, const NetworkTransfer& transfer, CURLcode code, int retries) {
  if (transfer.restarted())
    WriteCallerLog(u"Download from " + location.host +
                   u": the server sent the whole file instead of the rest; starting again from its first byte.");
  if (retries == kMaxRetries && transfer.MayTryAgain(code))
    WriteCallerLog(u"Download from " + location.host + u": still broken after " + Bytes(kMaxRetries) +
                   u" retries (" + common::FromUtf8(transfer.FailureText(code)) + u"); giving up.");
}

}  // namespace

TransferOutcome FetchFromNetwork(const Location& location, PartialFile& file, BindSession& session) {
  InitializeLibraryOnce();
  if (!session.FindingResource(location.host)) return {win::E_ABORT, 0};
  NetworkTransfer transfer(location, file, session);
  if (!transfer.ready()) return {win::E_OUTOFMEMORY, 0};
  CURLcode code = transfer.Try(false);
  LogAfterTry(location, transfer, code, 0);
  for (int retry = 1; retry <= kMaxRetries && transfer.MayTryAgain(code); ++retry) {
    const std::uint64_t pause_ms = kFirstPauseMs << (retry - 1);
    LogRetry(location, transfer, code, retry, pause_ms);
    if (!PauseBeforeRetry(session, transfer, pause_ms)) return {win::E_ABORT, 0};
    code = transfer.Try(true);
    LogAfterTry(location, transfer, code, retry);
  }
  return {transfer.Result(code), transfer.FinalSize()};
}

}  // namespace winhost
