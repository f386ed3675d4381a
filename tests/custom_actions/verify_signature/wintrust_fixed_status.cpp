// A trust library whose verdict is given by the test (TESSALY_TRUST_STATUS,
// hexadecimal), for results the host's own never gives: failures whose low
// word the installer would read otherwise, and success without a signer.
#include <cstdlib>

#include "win/wintrust.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT win::LONG WinVerifyTrust(win::HWND, win::GUID*, void* data) {
  auto* trust = static_cast<win::WINTRUST_DATA*>(data);
  if (trust->dwStateAction == win::WTD_STATEACTION_CLOSE) return 0;
  const char* status = std::getenv("TESSALY_TRUST_STATUS");
  return static_cast<win::LONG>(std::strtoul(status ? status : "80004005", nullptr, 16));
}
EXPORT win::CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(win::HANDLE) { return nullptr; }
EXPORT win::CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(win::CRYPT_PROVIDER_DATA*, win::DWORD, win::BOOL,
                                                                win::DWORD) {
  return nullptr;
}
EXPORT win::CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(win::CRYPT_PROVIDER_SGNR*, win::DWORD) { return nullptr; }
