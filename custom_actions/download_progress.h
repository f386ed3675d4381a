// The arithmetic of a download's progress: the tick budget, the ticks due
// for the bytes so far, and when a progress text may go out.  Holds no OS
// code and sends nothing: the callback does what it decides.
#pragma once

#include <cstdint>

namespace custom_actions {

class DownloadProgress {
 public:
  /// Texts during the data phase wait for this many bytes ...
  static constexpr std::uint32_t kQuietBytes = 100000;
  /// ... and then go out at most once per this many milliseconds.
  static constexpr std::uint32_t kReportIntervalMs = 1000;
  /// The smallest budget a transfer owns.
  static constexpr std::int32_t kMinimumBudget = 4;

  /// The budget is the larger of `ticks` and 4.
  explicit DownloadProgress(std::int32_t ticks);

  std::uint32_t TickBudget() const { return budget_; }
  std::uint32_t TicksLeft() const { return left_; }
  std::uint32_t LastReportTime() const { return last_report_; }

  /// A host is being looked up: the ticks to send with its text (1, or 0
  /// once the budget is spent), taken from the budget; the ticks left
  /// become the budget.
  std::uint32_t OnFindingResource();
  /// The data phase starts at `now`: all of the budget is left.
  void OnBeginData(std::uint32_t now);
  /// Whether a text goes out for a data report (status 4, 5 or 6); sending
  /// one marks `now` as the last report time.
  bool TakeReportTurn(std::uint32_t status, std::uint32_t bytes, std::uint32_t now);
  /// Restarts the text pacing at `now` (after the first data report).
  void MarkReported(std::uint32_t now) { last_report_ = now; }
  /// The ticks to send for `bytes` of `total`, taken from those left: at the
  /// end (`finished`) all that are left, otherwise those due in proportion
  /// minus those sent already (0 while the total is unknown).
  std::uint32_t TakeTicks(std::uint32_t bytes, std::uint32_t total, bool finished);

  /// Milliseconds from `since` to `now`, across one wrap of the counter.
  static std::uint32_t Elapsed(std::uint32_t since, std::uint32_t now);
  /// bytes * budget / total rounded to nearest; -1 when total is 0.
  static std::int64_t TicksDue(std::uint32_t bytes, std::uint32_t budget, std::uint32_t total);

 private:
  std::uint32_t budget_;
  std::uint32_t left_;
  std::uint32_t last_report_ = 0;
};

}  // namespace custom_actions
