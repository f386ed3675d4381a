// The trust service as a program reaches it: wintrust.dll and crypt32.dll
// loaded by name, one verification with kept state, names of the signer and
// countersigner.  Also `winhost verify` as a person runs it.
#pragma once

#include <string>

#include "win/types.h"

namespace trust_test {

struct Verification {
  std::uint32_t status = 0;
  std::uint32_t last_error = 0;
  std::string signer;         ///< display name, empty when none
  std::string countersigner;  ///< display name, empty when none
};

/// Verifies through WinVerifyTrust with WTD_STATEACTION_VERIFY, reads both
/// names through the WTHelper functions and CertGetNameStringW, then closes
/// the state.  The names are read whatever the status.
Verification VerifyThroughService(const std::string& path);

/// Runs `winhost verify PATH` with the current environment.
struct ToolVerdict {
  int exit_code = -1;
  std::string output;
};
ToolVerdict VerifyThroughTool(const std::string& path);

/// The line `winhost verify` prints for a verdict.
std::string ExpectedLine(std::uint32_t status, const std::string& signer, const std::string& countersigner);

}  // namespace trust_test
