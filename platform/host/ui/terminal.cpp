// The controlling terminal (/dev/tty) through POSIX: termios for single
// keys, poll for waiting with a limit, TIOCGWINSZ for the size.
#include "ui/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace winhost::ui {
namespace {

constexpr int kEscapeFollowMs = 30;  // an escape sequence's bytes come together

// The settings to restore, shared with the signal handler.
struct termios saved_settings;
std::atomic<int> restore_fd{-1};

void RestoreSettings() {
  const int fd = restore_fd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_settings);
}

void RestoreAndReraise(int signal_number) {
  RestoreSettings();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void InstallRestorers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreSettings);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    if (current.sa_handler != SIG_DFL) continue;  // someone else handles it
    struct sigaction action {};
    action.sa_handler = RestoreAndReraise;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

bool WaitReadable(int fd, int timeout_ms) {
  struct pollfd entry {fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&entry, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Length of the escape sequence at the start of `bytes` (an arrow or
// function key: ESC [ ... final, or ESC O x); 0 when it is incomplete.
std::size_t SequenceLength(const std::string& bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == 'O') return bytes.size() >= 3 ? 3 : 0;
  if (bytes[1] != '[') return 1;  // Escape, then a key of its own
  for (std::size_t i = 2; i < bytes.size(); ++i)
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
  return 0;
}

Key KeyOf(char byte) {
  if (byte == '\r' || byte == '\n') return {Key::Enter, 0};
  if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return {Key::Letter, byte};
  if (byte >= 'A' && byte <= 'Z') return {Key::Letter, static_cast<char>(byte - 'A' + 'a')};
  return {};
}

}  // namespace

Terminal& Terminal::Instance() {
  static Terminal* terminal = new Terminal;  // outlives static destructors
  return *terminal;
}

bool Terminal::Open() {
  std::call_once(opened_, [this] {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios settings;
    if (fd >= 0 && tcgetattr(fd, &settings) != 0) {
      close(fd);
      fd = -1;
    }
    fd_ = fd;
  });
  return fd_ >= 0;
}

// A process outside the terminal's foreground group (a job sent to the
// background) would be stopped by the first key it reads or setting it
// makes, so nobody can answer there either.
bool Terminal::Interactive() { return Open() && !ended_ && tcgetpgrp(fd_) == getpgrp(); }

int Terminal::Columns() {
  struct winsize size {};
  if (!Open() || ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

int Terminal::Rows() {
  struct winsize size {};
  if (!Open() || ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 24;
  return size.ws_row;
}

void Terminal::Write(const std::string& bytes) {
  if (!Open()) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool Terminal::ReadMore(int timeout_ms) {
  if (!WaitReadable(fd_, timeout_ms)) return false;
  char bytes[64];
  ssize_t n;
  do {
    n = read(fd_, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  pending_.append(bytes, static_cast<std::size_t>(n));
  return true;
}

Key Terminal::ReadKey(int timeout_ms) {
  if (!Interactive()) return {Key::End, 0};
  if (pending_.empty() && !ReadMore(timeout_ms)) return ended_ ? Key{Key::End, 0} : Key{};
  if (pending_[0] != 0x1B) {
    const Key key = KeyOf(pending_[0]);
    pending_.erase(0, 1);
    return key;
  }
  // A lone Escape, or the start of a sequence (an arrow key) that means nothing here.
  std::size_t length = SequenceLength(pending_);
  while (length == 0 && ReadMore(kEscapeFollowMs)) length = SequenceLength(pending_);
  if (length == 0) length = pending_.size();  // nothing more came: Escape, or a cut sequence
  const bool escape = length == 1;
  pending_.erase(0, length);
  return escape ? Key{Key::Escape, 0} : Key{};
}

void Terminal::EnterKeyMode() {
  if (!Open() || key_mode_users_++ > 0) return;
  struct termios settings;
  if (tcgetattr(fd_, &settings) != 0) return;
  saved_settings = settings;
  InstallRestorers();
  settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  restore_fd = fd_;
  tcsetattr(fd_, TCSANOW, &settings);
}

void Terminal::LeaveKeyMode() {
  if (fd_ < 0 || key_mode_users_ == 0 || --key_mode_users_ > 0) return;
  RestoreSettings();
}

}  // namespace winhost::ui
