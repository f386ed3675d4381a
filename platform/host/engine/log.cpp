// The installer log writer and the process-wide log settings.
#include "engine/log.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "common/text.h"

namespace winhost::engine {
namespace {

// settings_lock guards settings_value. SetLogSettings (called by MsiEnableLogW) writes it, and
// each installation copies it once through CurrentLogSettings. An open InstallLog works from its
// own copy in settings_, so a later change reaches only later installations.
std::mutex settings_lock;
LogSettings settings_value;

// Reads the wall clock with gettimeofday and converts it to local time. Milliseconds are the
// microseconds divided by 1000, so 123456 µs gives 123.
tm LocalNow(int* milliseconds = nullptr) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  if (milliseconds) *milliseconds = static_cast<int>(now.tv_usec / 1000);
  return local;
}

// Formats three integers into a 64-byte buffer; snprintf truncates anything longer instead of
// overrunning it.
std::u16string Printf(const char* pattern, int a, int b, int c) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return common::FromUtf8(text);
}

// readlink does not terminate what it writes, so the returned length bounds the string. On failure
// the header's calling process is left blank.
std::u16string CallingProcess() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? common::FromUtf8(std::string_view(path, static_cast<std::size_t>(n))) : u"";
}

// Kinds that a verbose log records whether or not their own bit is set.
bool VerboseImplies(win::INSTALLMESSAGE kind) {
  return kind == win::INSTALLMESSAGE_INFO || kind == win::INSTALLMESSAGE_ACTIONSTART ||
         kind == win::INSTALLMESSAGE_ACTIONDATA;
}

}  // namespace

LogSettings CurrentLogSettings() {
  std::lock_guard guard(settings_lock);
  return settings_value;
}

void SetLogSettings(const LogSettings& settings) {
  std::lock_guard guard(settings_lock);
  settings_value = settings;
}

std::u16string ClockTime() {
  const tm t = LocalNow();
  return Printf("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

std::u16string ClockDate() {
  const tm t = LocalNow();
  // tm_mon counts from 0 and tm_year from 1900, so both are shifted; tm_mon 2 prints as month 3.
  return Printf("%d/%d/%d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
}

InstallLog::~InstallLog() { Close(); }

bool InstallLog::Open(const LogSettings& settings) {
  std::lock_guard guard(lock_);
  // A second Open on a log already open is refused and keeps the first file. An empty file name
  // means logging is off, and the run goes on without a log.
  if (file_ || settings.file.empty()) return false;
  const bool append = (settings.attributes & win::INSTALLLOGATTRIBUTES_APPEND) != 0;
  // Always written at the end of the file, so that a nested installation
  // (a major upgrade removing the earlier product) adds its lines in turn.
  if (!append) {
    // Truncating with "wb" and reopening with "ab" means every later write lands at the current
    // end of the file, even when a nested installation has the same file open.
    std::FILE* fresh = std::fopen(settings.file.c_str(), "wb");
    if (!fresh) return false;
    std::fclose(fresh);
  }
  file_ = std::fopen(settings.file.c_str(), "ab");
  if (!file_) return false;
  // The settings are copied only once the file is open, and the query methods consult them only
  // while file_ is set.
  settings_ = settings;
  const std::u16string when = ClockDate() + u"  " + ClockTime();
  if (settings_.mode & win::INSTALLLOGMODE_VERBOSE)
    WriteLocked(u"=== Verbose logging started: " + when +
                u"  Build type: SHIP UNICODE 5.00.10011.00  Calling process: " + CallingProcess() + u" ===");
  else
    WriteLocked(u"=== Logging started: " + when + u" ===");
  return true;
}

bool InstallLog::IsOpen() const {
  std::lock_guard guard(lock_);
  return file_ != nullptr;
}

std::u16string InstallLog::FilePath() const {
  std::lock_guard guard(lock_);
  return file_ ? common::FromUtf8(settings_.file) : u"";
}

bool InstallLog::Wants(win::INSTALLMESSAGE kind) const {
  std::lock_guard guard(lock_);
  if (!file_) return false;
  // The message kind lives in the top byte, and that byte picks the mode bit:
  // INSTALLMESSAGE_ACTIONSTART (0x08000000) gives index 8. The bound keeps the shift within 32
  // bits.
  const unsigned index = static_cast<unsigned>(kind) >> 24;
  if (index > 31) return false;
  // Progress messages are never logged, even when their own bit is set.
  if (settings_.mode & (1u << index)) return kind != win::INSTALLMESSAGE_PROGRESS;
  return (settings_.mode & win::INSTALLLOGMODE_VERBOSE) && VerboseImplies(kind);
}

bool InstallLog::Verbose() const {
  std::lock_guard guard(lock_);
  return file_ && (settings_.mode & win::INSTALLLOGMODE_VERBOSE);
}

bool InstallLog::WantsPropertyDump() const {
  std::lock_guard guard(lock_);
  return file_ && (settings_.mode & win::INSTALLLOGMODE_PROPERTYDUMP);
}

void InstallLog::Line(std::u16string_view text) {
  std::lock_guard guard(lock_);
  WriteLocked(text);
}

void InstallLog::EngineLine(LogSide side, std::u16string_view text) {
  // Verbose and Line each take the non-recursive lock_ on their own, so EngineLine must not be
  // called while lock_ is held.
  if (!Verbose()) return;
  int ms = 0;
  const tm t = LocalNow(&ms);
  char prefix[64];
  // The process and thread ids keep only their low byte in hex, so pid 4660 (0x1234) prints as 34.
  std::snprintf(prefix, sizeof prefix, "MSI (%c) (%02X:%02X) [%02d:%02d:%02d:%03d]: ", static_cast<char>(side),
                static_cast<unsigned>(getpid()) & 0xFF, static_cast<unsigned>(gettid()) & 0xFF, t.tm_hour, t.tm_min,
                t.tm_sec, ms);
  Line(common::FromUtf8(prefix) + std::u16string(text));
}

void InstallLog::ActionStart(std::u16string_view action) {
  // ActionEnded is gated on the same ACTIONSTART bit, so start and end lines always appear in
  // pairs.
  if (Wants(win::INSTALLMESSAGE_ACTIONSTART)) Line(u"Action start " + ClockTime() + u": " + std::u16string(action) + u".");
}

void InstallLog::ActionEnded(std::u16string_view action, int return_value) {
  if (Wants(win::INSTALLMESSAGE_ACTIONSTART))
    Line(u"Action ended " + ClockTime() + u": " + std::u16string(action) + u". Return value " +
         common::ToDecimal(return_value) + u".");
}

void InstallLog::Property(LogSide side, std::u16string_view name, std::u16string_view value) {
  if (!WantsPropertyDump()) return;
  Line(std::u16string(side == LogSide::Server ? u"Property(S): " : u"Property(C): ") + std::u16string(name) + u" = " +
       std::u16string(value));
}

// Calling Close a second time is harmless: the destructor's call returns early once file_ is null,
// so no second footer is written.
void InstallLog::Close() {
  std::lock_guard guard(lock_);
  if (!file_) return;
  const std::u16string when = ClockDate() + u"  " + ClockTime();
  WriteLocked(std::u16string(settings_.mode & win::INSTALLLOGMODE_VERBOSE ? u"=== Verbose logging stopped: "
                                                                          : u"=== Logging stopped: ") +
              when + u" ===");
  std::fclose(file_);
  file_ = nullptr;
}

// The caller must already hold lock_; Open, Line and Close each call this inside their own guard.
void InstallLog::WriteLocked(std::u16string_view text) {
  if (!file_) return;
  const std::string line = common::ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  // Without FLUSHEACHLINE the stream's own buffering stands in for the
  // installer's periodic flush.
  if (settings_.attributes & win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE) std::fflush(file_);
}

}  // namespace winhost::engine
