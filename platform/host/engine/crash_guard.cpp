// The crash guard: a per-thread jump buffer, an alternate signal stack (so
// that a stack overflow can be caught too) and process-wide handlers that
// hand any fault outside a guarded call to whoever handled it before.
#include "engine/crash_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace winhost::engine {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kAltStackSize = 1 << 16;

thread_local sigjmp_buf* active_guard = nullptr;
struct sigaction previous_actions[NSIG];

void OnFault(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = active_guard) {
    active_guard = nullptr;
    siglongjmp(*guard, signal);
  }
  // Not ours: behave as before we were installed.
  const struct sigaction& previous = previous_actions[signal];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) return previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    return previous.sa_handler(signal);
  }
  ::signal(signal, SIG_DFL);  // the fault repeats and ends the process as usual
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kSignals) {
      struct sigaction action {};
      action.sa_sigaction = &OnFault;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, &previous_actions[signal]);
    }
  });
}

// An alternate stack for this thread for the length of one guarded call.
class AltStack {
 public:
  AltStack() : memory_(kAltStackSize) {
    stack_t stack{};
    stack.ss_sp = memory_.data();
    stack.ss_size = memory_.size();
    installed_ = sigaltstack(&stack, &old_) == 0;
  }
  ~AltStack() {
    if (installed_) sigaltstack(&old_, nullptr);
  }

 private:
  std::vector<char> memory_;
  stack_t old_{};
  bool installed_ = false;
};

}  // namespace

int RunGuarded(void (*function)(void*), void* argument) {
  InstallHandlers();
  AltStack alt_stack;
  sigjmp_buf guard;
  sigjmp_buf* const outer = active_guard;
  const int signal = sigsetjmp(guard, 1);
  if (signal != 0) {
    active_guard = outer;
    return signal;
  }
  active_guard = &guard;
  function(argument);
  active_guard = outer;
  return 0;
}

}  // namespace winhost::engine
