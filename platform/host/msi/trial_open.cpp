// The trial open of a database in a child process.
#include "msi/trial_open.h"

// First: the platform's types before glib's TRUE and FALSE macros.
#include "msi/libmsi_glue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace winhost::msi {
namespace {

constexpr auto kTrialLimit = std::chrono::seconds(60);
constexpr std::size_t kRememberedVerdicts = 1024;
// A file changed within one tick of the file-time clock keeps its time, so
// a verdict is kept only for files whose time is safely in the past.
constexpr time_t kSettledSeconds = 2;

using FileVersion = std::tuple<dev_t, ino_t, off_t, time_t, long, bool>;

struct Verdicts {
  std::mutex lock;
  std::map<FileVersion, bool> known;
};

Verdicts& TheVerdicts() {
  static auto* verdicts = new Verdicts;  // outlives static destructors
  return *verdicts;
}

void ReadTable(LibmsiDatabase* database, const std::string& table) {
  if (table.find('`') != std::string::npos) return;
  GPtr<LibmsiQuery> query(libmsi_query_new(database, ("SELECT * FROM `" + table + "`").c_str(), nullptr));
  if (!query || !libmsi_query_execute(query.get(), nullptr, nullptr)) return;
  while (LibmsiRecord* fetched = libmsi_query_fetch(query.get(), nullptr)) {
    GPtr<LibmsiRecord> row(fetched);
    const unsigned count = libmsi_record_get_field_count(row.get());
    for (unsigned i = 1; i <= count; ++i) {
      g_free(libmsi_record_get_string(row.get(), i));
      libmsi_record_get_int(row.get(), i);
      if (GPtr<GInputStream> stream{libmsi_record_get_stream(row.get(), i)}) {
        guint8 chunk[16384];
        while (g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr) > 0) {
        }
      }
    }
  }
  libmsi_query_close(query.get(), nullptr);
}

// Everything this process would read, and for an editable database a
// commit into a scratch file.  Runs in the child; the exit code says
// whether it completed.
int TrialInChild(const std::string& path, OpenMode mode) {
  const bool editable = mode != OpenMode::ReadOnly;
  const std::string scratch = "/tmp/.winhost-trial-" + std::to_string(getpid()) + ".msi";
  GPtr<LibmsiDatabase> database(libmsi_database_new(
      path.c_str(), editable ? LIBMSI_DB_FLAGS_TRANSACT : LIBMSI_DB_FLAGS_READONLY, editable ? scratch.c_str() : nullptr,
      nullptr));
  if (!database) return 3;  // libmsi refuses it: the parent need not try
  GPtr<LibmsiQuery> tables(libmsi_query_new(database.get(), "SELECT `Name` FROM `_Tables`", nullptr));
  if (tables && libmsi_query_execute(tables.get(), nullptr, nullptr)) {
    while (LibmsiRecord* fetched = libmsi_query_fetch(tables.get(), nullptr)) {
      GPtr<LibmsiRecord> row(fetched);
      ReadTable(database.get(), LibmsiString(row.get(), 1));
    }
  }
  ReadTable(database.get(), "_Streams");
  if (GPtr<LibmsiSummaryInfo> summary{libmsi_summary_info_new(database.get(), 0, nullptr)}) {
    for (int id = 0; id < 20; ++id) {
      const auto property = static_cast<LibmsiProperty>(id);
      libmsi_summary_info_get_property_type(summary.get(), property, nullptr);
      libmsi_summary_info_get_string(summary.get(), property, nullptr);
    }
  }
  if (editable) {
    libmsi_database_commit(database.get(), nullptr);
    unlink(scratch.c_str());
  }
  return 0;
}

bool RunTrial(const std::string& path, OpenMode mode) {
  // No other thread is inside libmsi while the child is made.
  std::lock_guard guard(LibmsiLock());
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2);
    _exit(TrialInChild(path, mode));
  }
  const auto deadline = std::chrono::steady_clock::now() + kTrialLimit;
  int status = 0;
  for (auto wait = std::chrono::microseconds(200);; wait = std::min(wait * 2, std::chrono::microseconds(20000))) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(wait);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool SurvivesTrialOpen(const std::string& host_path, OpenMode mode) {
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0) return false;
  const FileVersion version{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                            mode != OpenMode::ReadOnly};
  Verdicts& verdicts = TheVerdicts();
  {
    std::lock_guard guard(verdicts.lock);
    if (const auto known = verdicts.known.find(version); known != verdicts.known.end()) return known->second;
  }
  const bool survived = RunTrial(host_path, mode);
  if (time(nullptr) - info.st_mtim.tv_sec < kSettledSeconds) return survived;
  std::lock_guard guard(verdicts.lock);
  if (verdicts.known.size() >= kRememberedVerdicts) verdicts.known.clear();
  verdicts.known[version] = survived;
  return survived;
}

}  // namespace winhost::msi
