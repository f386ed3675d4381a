// Custom actions in a library from the Binary table: the row's data is
// written to a private temporary folder, loaded, its entry point called with
// a fresh session handle under the crash guard, then unloaded and removed.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/text.h"
#include "engine/crash_guard.h"
#include "engine/custom_action.h"
#include "engine/messages.h"
#include "kernel/path_text.h"
#include "machine/caller_log.h"
#include "win/kernel.h"

namespace winhost::engine {
namespace {

std::string SafeFileName(std::u16string_view name) {
  std::string out;
  for (char c : common::ToUtf8(name)) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_');
  return (out.empty() ? std::string("action") : out.substr(0, 64)) + ".dll";
}

// The library file for one call, in a folder only this user can enter.
class TemporaryLibrary {
 public:
  TemporaryLibrary(const std::string& temp_folder, std::u16string_view name, const std::vector<std::uint8_t>& data) {
    std::string parent = temp_folder.empty() ? std::string("/tmp") : temp_folder;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    std::string pattern = parent + "/msi-action-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    path_ = folder_ + "/" + SafeFileName(name);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ok_ = ::close(fd) == 0 && written == data.size();
  }
  ~TemporaryLibrary() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  bool ok_ = false;
};

using EntryPoint = unsigned (*)(win::MSIHANDLE);

struct GuardedCall {
  EntryPoint entry;
  win::MSIHANDLE handle;
  unsigned result;
};

void CallEntry(void* argument) {
  auto* call = static_cast<GuardedCall*>(argument);
  call->result = call->entry(call->handle);
}

// The library could not be run: error 1723 with action, entry and library.
// For an action whose result is ignored it reaches only the log.
win::UINT LibraryFailed(Session& session, const CustomActionRow& row, const std::u16string& reason) {
  session.Log().EngineLine(session.Side(), u"Custom action " + row.action + u": " + reason);
  const auto kind = (row.type & kTypeContinue) ? win::INSTALLMESSAGE_INFO : win::INSTALLMESSAGE_ERROR;
  ReportInstallerError(session, 1723, {row.action, row.target, row.source}, kind, 0x10);
  return (row.type & kTypeContinue) ? win::ERROR_SUCCESS : win::ERROR_INSTALL_FAILURE;
}

std::u16string SignalName(int signal) {
  const char* name = strsignal(signal);
  return common::FromUtf8(name ? name : "signal") + u" (signal " + common::ToDecimal(signal) + u")";
}

}  // namespace

win::UINT RunLibraryAction(Session& session, const CustomActionRow& row, const CallMode& mode) {
  const auto data = session.Pkg().BinaryData(row.source);
  if (!data) return LibraryFailed(session, row, u"the Binary table has no row " + row.source + u".");
  const TemporaryLibrary file(HostPath(session.Property(u"TempFolder")), row.source, *data);
  if (!file.ok()) return LibraryFailed(session, row, u"the library could not be written to the temporary folder.");

  const std::u16string path = WidePath(file.path());
  const win::HMODULE module = win::LoadLibraryW(path.c_str());
  if (!module)
    return LibraryFailed(session, row, u"the library could not be loaded (error " +
                                           common::ToDecimal(win::GetLastError()) + u").");
  const std::string entry_name = common::ToUtf8(row.target);
  const auto entry = reinterpret_cast<EntryPoint>(win::GetProcAddress(module, entry_name.c_str()));
  if (!entry) {
    win::FreeLibrary(module);
    return LibraryFailed(session, row, u"the library has no entry point " + row.target + u".");
  }

  session.Log().EngineLine(session.Side(), u"Invoking custom action. Library: " + path + u", Entrypoint: " + row.target);
  GuardedCall call{entry, msi::AddHandle(std::make_shared<SessionHandle>(session.shared_from_this(), mode)), 0};
  // What platform services do for the action (a download's retries) goes to
  // the log as the action's own information lines would.
  const ScopedCallerLog caller_log([&session](std::u16string_view line) {
    if (session.Log().Wants(win::INSTALLMESSAGE_INFO)) session.Log().Line(line);
  });
  const int signal = RunGuarded(&CallEntry, &call);
  msi::RemoveHandle(call.handle);
  if (signal != 0) {
    // The library's state is unknown after a fault: it stays loaded rather
    // than running its unload code.
    return LibraryFailed(session, row, u"the action ended with " + SignalName(signal) + u".");
  }
  win::FreeLibrary(module);
  session.Log().EngineLine(session.Side(), u"Custom action " + row.action + u" returned " + common::ToDecimal(call.result) + u".");
  if (row.type & kTypeContinue) return win::ERROR_SUCCESS;
  return ActionResultFromReturnCode(call.result);
}

}  // namespace winhost::engine
