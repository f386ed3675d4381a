// The installer log: the process-wide settings MsiEnableLogW makes, and the
// writer one installation uses.  Line formats follow the installer's usual
// verbose log (header, "Action start HH:MM:SS: NAME.", property dump).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "win/msi.h"

namespace winhost::engine {

struct LogSettings {
  win::DWORD mode = 0;
  std::string file;  ///< host path; empty when logging is off
  win::DWORD attributes = 0;
};

/// What MsiEnableLogW set last; applies to later installations.
LogSettings CurrentLogSettings();
void SetLogSettings(const LogSettings& settings);

/// Which side of the installation writes a line: the user-interface
/// sequence (c) or the execute sequence (s).
enum class LogSide : char { Client = 'c', Server = 's' };

class InstallLog {
 public:
  InstallLog() = default;
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  /// Opens the file the settings name (fresh unless APPEND) and writes the
  /// header.  False when the file cannot be written (the run goes on unlogged).
  bool Open(const LogSettings& settings);
  bool IsOpen() const;
  std::u16string FilePath() const;

  /// Whether messages of a kind (INSTALLMESSAGE_xxx) reach the log.
  bool Wants(win::INSTALLMESSAGE kind) const;
  bool Verbose() const;
  bool WantsPropertyDump() const;

  /// A line as it stands.
  void Line(std::u16string_view text);
  /// An engine line "MSI (s) (PP:TT) [HH:MM:SS:mmm]: text", verbose only.
  void EngineLine(LogSide side, std::u16string_view text);
  void ActionStart(std::u16string_view action);
  void ActionEnded(std::u16string_view action, int return_value);
  void Property(LogSide side, std::u16string_view name, std::u16string_view value);
  /// Writes the footer and closes the file.
  void Close();

 private:
  void WriteLocked(std::u16string_view text);

  mutable std::mutex lock_;
  std::FILE* file_ = nullptr;
  LogSettings settings_;
};

/// "HH:MM:SS" of the local time now.
std::u16string ClockTime();
/// "M/D/YYYY" of the local date now.
std::u16string ClockDate();

}  // namespace winhost::engine
