// What REINSTALL and REINSTALLMODE ask of an installation: a first install,
// or a reinstall in the modes of REINSTALLMODE ("omus" when it is empty).
#pragma once

#include <optional>
#include <string>

#include "engine/cmdline.h"
#include "files/reinstall_rules.h"

namespace winhost::engine {

class Package;
class Session;

struct ReinstallRequest {
  bool reinstalling = false;  ///< REINSTALL is set
  files::ReinstallMode mode;  ///< meaningful only when reinstalling
};

/// The session's request; nullopt with `message` set when REINSTALLMODE has
/// a letter that is no mode (whether or not REINSTALL is set).
std::optional<ReinstallRequest> ReinstallRequestOf(const Session& session, std::string* message);

/// The same check of REINSTALLMODE from the command line (else the
/// package's Property table), before the installation changes anything:
/// empty when valid, else the line to log.
std::u16string CheckReinstallMode(const Package& package, const PropertyAssignments& command_line);

}  // namespace winhost::engine
