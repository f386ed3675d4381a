// The process's controlling terminal, as the installer's dialogs use it:
// drawing, its size, and single keys read without line editing or echo.
// One per process; every user of it takes its lock while it draws or reads.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace winhost::ui {

struct Key {
  enum Kind { None, Escape, Enter, Letter, End } kind = None;
  char letter = 0;  ///< Letter: the key in lower case
};

class Terminal {
 public:
  static Terminal& Instance();

  /// Whether a person can answer here: the terminal opens and takes single
  /// keys.  False without a controlling terminal, once its input ended, and
  /// while the process runs in the background of it.
  bool Interactive();
  /// Columns and rows; 80 x 24 when the terminal does not say.
  int Columns();
  int Rows();
  void Write(const std::string& bytes);
  /// Waits up to `timeout_ms` (-1: as long as it takes) for one key; keys
  /// typed ahead are kept for the next calls.  None when the time ran out or
  /// the key means nothing here; End when the input has ended (the terminal
  /// is then no longer interactive).  The caller holds Lock().
  Key ReadKey(int timeout_ms);

  /// Keys arrive one by one and are not echoed while at least one caller
  /// has entered and not yet left this mode.  The terminal's settings come
  /// back when the last one leaves, at exit, and when a signal ends the
  /// process.  The caller holds Lock().
  void EnterKeyMode();
  void LeaveKeyMode();

  std::mutex& Lock() { return lock_; }

 private:
  Terminal() = default;
  bool Open();
  bool ReadMore(int timeout_ms);  // false when nothing came in time or the input ended


  std::mutex lock_;
  std::once_flag opened_;
  int fd_ = -1;
  std::atomic<bool> ended_{false};
  int key_mode_users_ = 0;  ///< changed under lock_
  std::string pending_;     ///< bytes read but not yet taken as keys, under lock_
};

}  // namespace winhost::ui
