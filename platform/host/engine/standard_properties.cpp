// The standard properties of a session on this machine.
#include "engine/standard_properties.h"

#include <unistd.h>

#include "common/text.h"
#include "drives/folders.h"
#include "engine/log.h"
#include "machine/profile.h"
#include "win/kernel.h"

namespace winhost::engine {
namespace {

std::u16string Decimal(std::int64_t value) { return common::ToDecimal(value); }

std::u16string FolderOf(const std::u16string& path) {
  // Either slash separates, and the result keeps its trailing separator: "C:\pkg\a.msi" gives
  // "C:\pkg\", and a bare file name gives an empty string.
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
}

std::u16string HostName() {
  char name[256] = {};
  // The buffer starts zeroed and one byte is held back, so the name stays terminated even when it
  // fills the rest; on failure the name falls back to "HOST".
  if (gethostname(name, sizeof name - 1) != 0) return u"HOST";
  return common::ToUpper(common::FromUtf8(name));
}

}  // namespace

void SetMachineProperties(Properties& p, const SessionSettings& settings) {
  const WindowsVersion version = MachineVersion();
  // Example: version 6.3 gives 6*100+3 = 603 for VersionNT, and VersionNT64 gets that same value
  // only on a 64-bit machine.
  const std::u16string nt = Decimal(version.major * 100 + version.minor);
  p.Set(u"VersionNT", nt);
  // On a 32-bit machine VersionNT64 and Msix64 are left unset, not set to empty.
  if (MachineIs64Bit()) {
    p.Set(u"VersionNT64", nt);
    p.Set(u"Msix64", u"6");
  }
  if (MachineArchitecture() == win::PROCESSOR_ARCHITECTURE_INTEL || MachineArchitecture() == win::PROCESSOR_ARCHITECTURE_AMD64)
    p.Set(u"Intel", u"6");
  p.Set(u"WindowsBuild", u"9600");
  p.Set(u"ServicePackLevel", u"0");
  p.Set(u"VersionMsi", u"5.00");
  p.Set(u"MsiNTProductType", u"1");
  p.Set(u"SystemLanguageID", u"1033");
  p.Set(u"UserLanguageID", u"1033");
  p.Set(u"ComputerName", HostName());
  p.Set(u"LogonUser", common::FromUtf8(UserName()));
  p.Set(u"UserSID", u"S-1-5-21-1000-1000-1000-" + Decimal(getuid()));
  // The user owns the whole substitute machine, so installs run privileged.
  p.Set(u"AdminUser", u"1");
  p.Set(u"Privileged", u"1");
  p.Set(u"CLIENTPROCESSID", Decimal(getpid()));
  p.Set(u"UILevel", Decimal(settings.ui_level));
  p.Set(u"CLIENTUILEVEL", u"0");
  p.Set(u"Date", ClockDate());
  p.Set(u"Time", ClockTime());
  p.Set(u"OriginalDatabase", settings.package_path);
  p.Set(u"DATABASE", settings.package_path);
  // SourceDir and SOURCEDIR are the folder of the package path as the caller gave it, so a bare
  // file name leaves them empty.
  p.Set(u"SourceDir", FolderOf(settings.package_path));
  p.Set(u"SOURCEDIR", FolderOf(settings.package_path));
  p.Set(u"PackageCode", settings.package_code);
  p.Set(u"ProductState", u"-1");
  p.Set(u"ACTION", u"INSTALL");
  p.Set(u"EXECUTEACTION", u"INSTALL");
  p.Set(u"MsiLogFileLocation", settings.log_file);
}

void SetFolderProperties(Properties& p) {
  // ALLUSERS 2 becomes 1 (per-machine) or empty (per-user) as the
  // installation decides.
  const bool per_machine = drives::IsPerMachine(p.Get(u"ALLUSERS"), p.Get(u"MSIINSTALLPERUSER"));
  // Only the value "2" is rewritten; any other ALLUSERS value is kept as given, while per_machine
  // still chooses the folder values below.
  if (p.Get(u"ALLUSERS") == u"2") p.Set(u"ALLUSERS", per_machine ? u"1" : u"");
  for (const drives::StandardFolder& folder : drives::StandardFolders(per_machine))
    if (!p.Has(folder.property)) p.Set(folder.property, folder.value);
}

}  // namespace winhost::engine
