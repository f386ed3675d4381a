// The progress rows of the transcript (WINHOST_TRANSCRIPT), sampled so that
// a long installation writes a few a second at most, and the scripted
// "cancel@N" answer that presses Cancel once the bar reaches N %.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/ui_handler.h"

namespace winhost::engine {

class ProgressRows {
 public:
  explicit ProgressRows(std::function<void(const ProgressInfo&)> show) : show_(std::move(show)) {}

  /// The bar's state now.  Shown at once when it matters (a new action, a
  /// step of 10 % or back, the end, or `force`) or when the last row is old
  /// enough; otherwise kept for Flush.  Safe from any thread.
  void Offer(const ProgressInfo& info, bool force = false);
  /// Shows the state kept back once the last row is old enough, or at once
  /// with `force` (when the installation ends).
  void Flush(bool force);

 private:
  using Clock = std::chrono::steady_clock;
  void Show(const ProgressInfo& info);  // caller holds lock_

  std::function<void(const ProgressInfo&)> show_;
  std::mutex lock_;
  std::optional<ProgressInfo> last_;
  std::optional<ProgressInfo> kept_;
  Clock::time_point last_shown_{};
};

/// The transcript's row for a state of the bar.
void WriteProgressRow(const ProgressInfo& info);

/// N of a scripted "cancel@N" at the head of WINHOST_ANSWERS; -1 when the
/// next answer is not one.
int ScriptedCancelPercent();

}  // namespace winhost::engine
