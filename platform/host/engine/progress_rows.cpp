// Sampling the progress rows.
#include "engine/progress_rows.h"

#include "ui/script.h"

namespace winhost::engine {
namespace {

// The shortest gap between two rows when the change does not matter on its own.
constexpr auto kInterval = std::chrono::milliseconds(250);
constexpr int kLargeStep = 10;

bool SameState(const ProgressInfo& a, const ProgressInfo& b) {
  return a.action == b.action && a.text == b.text && a.percent == b.percent;
}

}  // namespace

void ProgressRows::Offer(const ProgressInfo& info, bool force) {
  std::lock_guard guard(lock_);
  // An unchanged state also drops any kept-back state, since the bar is back at what was last
  // shown and the kept one is stale.
  if (!force && last_ && SameState(*last_, info)) {
    kept_.reset();
    return;
  }
  // With 40 % last shown in the same action: 45 % is kept back unless 250 ms have passed, 50 %
  // shows at once, 39 % shows at once, and 100 % shows once when the last row was below 100.
  const bool matters = force || !last_ || info.action != last_->action || info.percent >= last_->percent + kLargeStep ||
                       info.percent < last_->percent || (info.percent == 100 && last_->percent != 100);
  if (matters || Clock::now() - last_shown_ >= kInterval) {
    Show(info);
    return;
  }
  // Only the newest state is kept; each Offer replaces the one before.
  kept_ = info;
}

void ProgressRows::Flush(bool force) {
  std::lock_guard guard(lock_);
  // With nothing kept back, even force shows nothing, so a final Flush never repeats the last row.
  if (kept_ && (force || Clock::now() - last_shown_ >= kInterval)) Show(*kept_);
}

// Runs with lock_ held, so show_ runs under the lock and must not call Offer or Flush, which would
// lock the same std::mutex again.
void ProgressRows::Show(const ProgressInfo& info) {
  show_(info);
  last_ = info;
  kept_.reset();
  last_shown_ = Clock::now();
}

void WriteProgressRow(const ProgressInfo& info) {
  ui::AppendTranscript("{\"kind\":\"progress\",\"action\":" + ui::JsonString(info.action) +
                       ",\"text\":" + ui::JsonString(info.text) + ",\"percent\":" + std::to_string(info.percent) + "}");
}

int ScriptedCancelPercent() {
  const auto answer = ui::PeekScriptAnswer();
  if (!answer || answer->rfind("cancel@", 0) != 0) return -1;
  const std::string number = answer->substr(7);
  // At most three digits, so stoi cannot overflow or throw: "cancel@50" gives 50, while "cancel@",
  // "cancel@5x" and "cancel@1000" give -1.
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(number);
}

}  // namespace winhost::engine
