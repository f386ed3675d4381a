// Folders of host libraries for a process that should find the trust
// libraries missing or incomplete: libwinhost.so is loaded from the folder
// (through LD_LIBRARY_PATH), so LoadLibraryW looks for "crypt32.dll" there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace verify_tests {

enum class Crypt32 {
  kMissing,        ///< no crypt32 at all
  kWithoutNames,   ///< a crypt32 without CertGetNameStringW
};

/// Fills `folder` with libwinhost.so, wintrust.so and the crypt32 asked for;
/// returns the environment entry that makes a process use them.
std::string LibraryFolderWith(const test_support::TempDir& folder, Crypt32 crypt32);

/// Fills `folder` with libwinhost.so, the real crypt32.so and a wintrust.so
/// whose verdict is always `status` and which finds no signer; returns the
/// environment entries that make a process use them.
std::vector<std::string> LibraryFolderWithStatus(const test_support::TempDir& folder, std::uint32_t status);

}  // namespace verify_tests
