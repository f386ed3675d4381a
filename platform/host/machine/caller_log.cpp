// The caller's log: a stack of writers per thread, innermost first.
#include "machine/caller_log.h"

namespace winhost {
namespace {

thread_local ScopedCallerLog* innermost = nullptr;

}  // namespace

ScopedCallerLog::ScopedCallerLog(CallerLogWriter writer) : writer_(std::move(writer)), outer_(innermost) {
  innermost = this;
}

ScopedCallerLog::~ScopedCallerLog() { innermost = outer_; }

void WriteCallerLog(std::u16string_view line) {
  if (!innermost || !innermost->writer_) return;
  try {
    innermost->writer_(line);
  } catch (...) {
    // A log that cannot be written never stops the service that writes it.
  }
}

}  // namespace winhost
