// Progress ticks and text pacing of a download.
#include "custom_actions/download_progress.h"

#include <algorithm>

namespace custom_actions {
namespace {

constexpr std::uint32_t kDownloadingData = 5;

}  // namespace

DownloadProgress::DownloadProgress(std::int32_t ticks)
    : budget_(static_cast<std::uint32_t>(std::max(ticks, kMinimumBudget))), left_(budget_) {}

std::uint32_t DownloadProgress::OnFindingResource() {
  // More lookups than ticks: the text still goes out, the bar stays put.
  const std::uint32_t ticks = budget_ > 0 ? 1 : 0;
  budget_ -= ticks;
  left_ = budget_;
  return ticks;
}

void DownloadProgress::OnBeginData(std::uint32_t now) {
  left_ = budget_;
  last_report_ = now;
}

bool DownloadProgress::TakeReportTurn(std::uint32_t status, std::uint32_t bytes, std::uint32_t now) {
  if (status == kDownloadingData &&
      (bytes < kQuietBytes || Elapsed(last_report_, now) < kReportIntervalMs))
    return false;
  last_report_ = now;
  return true;
}

std::uint32_t DownloadProgress::TakeTicks(std::uint32_t bytes, std::uint32_t total, bool finished) {
  std::int64_t ticks = left_;
  if (!finished) ticks = TicksDue(bytes, budget_, total) - (std::int64_t{budget_} - left_);
  if (ticks <= 0) return 0;
  // A server that sends more than it announced must not overrun the bar.
  const auto taken = static_cast<std::uint32_t>(std::min<std::int64_t>(ticks, left_));
  left_ -= taken;
  return taken;
}

std::uint32_t DownloadProgress::Elapsed(std::uint32_t since, std::uint32_t now) {
  if (now >= since) return now - since;
  return 0xFFFFFFFFu - since + now;
}

std::int64_t DownloadProgress::TicksDue(std::uint32_t bytes, std::uint32_t budget, std::uint32_t total) {
  if (total == 0) return -1;
  const std::uint64_t product = std::uint64_t{bytes} * budget;
  return static_cast<std::int64_t>((product + total / 2) / total);
}

}  // namespace custom_actions
