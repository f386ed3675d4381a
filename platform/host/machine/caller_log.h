// The log of whoever called into a platform service on this thread: the
// installer opens one around a custom action, so that what a service does on
// the action's behalf (a download's retries) reaches the installation's log.
#pragma once

#include <functional>
#include <string_view>

namespace winhost {

using CallerLogWriter = std::function<void(std::u16string_view line)>;

/// While alive, lines written with WriteCallerLog on this thread go to
/// `writer`; the caller's earlier log comes back afterwards.
class ScopedCallerLog {
 public:
  explicit ScopedCallerLog(CallerLogWriter writer);
  ~ScopedCallerLog();
  ScopedCallerLog(const ScopedCallerLog&) = delete;
  ScopedCallerLog& operator=(const ScopedCallerLog&) = delete;

 private:
  friend void WriteCallerLog(std::u16string_view line);
  CallerLogWriter writer_;
  ScopedCallerLog* outer_;
};

/// Writes a line to the log of this thread's caller; nothing when the caller
/// keeps none.
void WriteCallerLog(std::u16string_view line);

}  // namespace winhost
