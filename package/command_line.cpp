// The reinstall and administrative options of the product install.  Holds
// no OS code.
#include "package/msi_package.h"

namespace {

// Reinstall every feature, re-cache the package (v), all files (a), machine
// and user registry entries (m, u) and shortcuts (s).
constexpr char16_t kReinstall[] = u"REINSTALL=ALL REINSTALLMODE=vamus";
constexpr char16_t kAdministrative[] = u" ACTION=ADMIN";

}  // namespace

std::u16string BuildCommandLine(win::INT install_state, bool administrative) {
  std::u16string text;
  if (IsProductPresent(install_state)) text = kReinstall;
  if (administrative) text += kAdministrative;
  const auto first = text.find_first_not_of(u" \t");
  return first == std::u16string::npos ? std::u16string() : text.substr(first);
}
