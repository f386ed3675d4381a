// The state a verification keeps for the WTHelper functions: what was found,
// in the platform's provider structures, until the caller closes it.
#pragma once

#include <vector>

#include "trust/verifier.h"
#include "win/wintrust.h"

namespace winhost::trust {

class ProviderState {
 public:
  explicit ProviderState(const Verdict& verdict);
  ~ProviderState();
  ProviderState(const ProviderState&) = delete;
  ProviderState& operator=(const ProviderState&) = delete;

  win::CRYPT_PROVIDER_DATA* data() { return &data_; }

  /// Keeps a state alive under an opaque handle; the handle is the state.
  static win::HANDLE Register(ProviderState* state);
  /// The state behind a handle, or null for one that is not (or no longer) ours.
  static ProviderState* Find(win::HANDLE handle);
  /// Forgets and destroys the state; false for a handle that is not ours.
  static bool Close(win::HANDLE handle);

 private:
  static void Fill(const SignerFinding& finding, win::DWORD type, win::CRYPT_PROVIDER_SGNR* signer,
                   std::vector<win::CRYPT_PROVIDER_CERT>* chain);

  win::CRYPT_PROVIDER_DATA data_{};
  win::CRYPT_PROVIDER_SGNR signer_{};
  win::CRYPT_PROVIDER_SGNR countersigner_{};
  std::vector<win::CRYPT_PROVIDER_CERT> signer_chain_;
  std::vector<win::CRYPT_PROVIDER_CERT> countersigner_chain_;
};

/// FILETIME of a POSIX time.
win::FILETIME FileTimeOf(std::time_t seconds);

}  // namespace winhost::trust
