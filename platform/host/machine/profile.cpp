// The host machine profile, from the environment.
#include "machine/profile.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "win/kernel.h"

namespace winhost {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string MachineRoot() {
  std::string root = Env("WINHOST_ROOT");
  if (!root.empty()) return root;
  const std::string state = Env("XDG_STATE_HOME");
  if (!state.empty()) return state + "/winhost";
  std::string home = Env("HOME");
  if (home.empty()) {
    // When HOME is unset, the account's passwd entry supplies the home folder.
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  return home + "/.local/state/winhost";
}

std::string MachineFolder(const std::string& relative) {
  const std::string folder = MachineRoot() + "/" + relative;
  std::error_code ignored;
  // Creation errors are discarded, so the path is returned whether or not the folder exists
  // afterwards.
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string SystemFolderHostPath() { return MachineFolder("drive_c/windows/system32"); }

// "6.1" gives 6.1 and "6" gives 6.0. "300" or "abc" leaves the 10.0 default, and a minor above 255
// becomes 0.
WindowsVersion MachineVersion() {
  WindowsVersion version;
  const std::string text = Env("WINHOST_VERSION");
  if (text.empty()) return version;
  char* end = nullptr;
  const unsigned long major = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || major > 255) return version;
  version.major = static_cast<unsigned>(major);
  version.minor = 0;
  if (*end == '.') {
    const unsigned long minor = std::strtoul(end + 1, nullptr, 10);
    version.minor = minor > 255 ? 0 : static_cast<unsigned>(minor);
  }
  return version;
}

win::WORD MachineArchitecture() {
  std::string arch = Env("WINHOST_ARCH");
  // Without WINHOST_ARCH, the host CPU decides through uname, and an unrecognized machine name
  // counts as x86.
  if (arch.empty()) {
    utsname name{};
    uname(&name);
    const std::string machine = name.machine;
    if (machine == "x86_64") return win::PROCESSOR_ARCHITECTURE_AMD64;
    if (machine == "aarch64") return win::PROCESSOR_ARCHITECTURE_ARM64;
    if (machine == "ia64") return win::PROCESSOR_ARCHITECTURE_IA64;
    return win::PROCESSOR_ARCHITECTURE_INTEL;
  }
  // WINHOST_ARCH values are matched exactly and in lower case; anything else, "x86" included,
  // gives x86.
  if (arch == "amd64" || arch == "x64") return win::PROCESSOR_ARCHITECTURE_AMD64;
  if (arch == "ia64") return win::PROCESSOR_ARCHITECTURE_IA64;
  if (arch == "arm64") return win::PROCESSOR_ARCHITECTURE_ARM64;
  return win::PROCESSOR_ARCHITECTURE_INTEL;
}

bool MachineIs64Bit() { return MachineArchitecture() != win::PROCESSOR_ARCHITECTURE_INTEL; }

bool ProcessIsWow64() {
  const std::string wow64 = Env("WINHOST_WOW64");
  // Any non-empty value other than "1" means the process is not WOW64.
  if (!wow64.empty()) return wow64 == "1";
  return MachineIs64Bit();
}

std::string UserName() {
  // The passwd entry takes precedence over USER, and "user" is used when neither gives a name.
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  const std::string user = Env("USER");
  return user.empty() ? "user" : user;
}

}  // namespace winhost
