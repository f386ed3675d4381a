// The host machine profile: what the substitute machine is, read from the
// environment (WINHOST_ROOT, WINHOST_VERSION, WINHOST_ARCH, WINHOST_WOW64).
#pragma once

#include <string>

#include "win/types.h"

namespace winhost {

/// Folder holding the machine's state: WINHOST_ROOT, else
/// $XDG_STATE_HOME/winhost, else ~/.local/state/winhost.  Not created here.
std::string MachineRoot();
/// A folder below the machine root, created (with its parents) when missing.
std::string MachineFolder(const std::string& relative);

/// WINHOST_ROOT/drive_c/windows/system32 (created on demand).
std::string SystemFolderHostPath();

struct WindowsVersion {
  unsigned major = 10;
  unsigned minor = 0;
};
/// WINHOST_VERSION "major.minor", default 10.0.
WindowsVersion MachineVersion();

/// WINHOST_ARCH: x86, amd64, ia64, arm64; default from the host CPU.
win::WORD MachineArchitecture();
bool MachineIs64Bit();
/// WINHOST_WOW64: "1" when the process counts as 32-bit code under
/// emulation; default 1 when the architecture is 64-bit.
bool ProcessIsWow64();

/// The account name of the current user.
std::string UserName();

/// An environment variable, empty when unset.
std::string Env(const char* name);

}  // namespace winhost
