// ProviderState.  Live states are kept in a set so that a stale or foreign
// handle given to a WTHelper function finds nothing instead of crashing.
#include "trust/provider_state.h"

#include <mutex>
#include <set>

#include "trust/certificate_context.h"

namespace winhost::trust {

namespace {

// Function-local statics are built on first use, so the lock and the set exist whenever Register,
// Find or Close runs, whatever the order of static initialisation.
std::mutex& StatesLock() {
  static std::mutex lock;
  return lock;
}

// The address of each registered state not yet closed; read and changed only under StatesLock.
std::set<ProviderState*>& LiveStates() {
  static std::set<ProviderState*> states;
  return states;
}

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

}  // namespace

// Converts POSIX seconds to FILETIME's 100-nanosecond ticks counted from 1601: for seconds 0 the
// ticks are 11644473600 × 10000000 = 116444736000000000, split into its low and high 32-bit
// halves.
win::FILETIME FileTimeOf(std::time_t seconds) {
  const auto ticks = static_cast<std::uint64_t>((static_cast<std::int64_t>(seconds) + kSecondsFrom1601To1970) * 10000000);
  return win::FILETIME{static_cast<win::DWORD>(ticks & 0xFFFFFFFF), static_cast<win::DWORD>(ticks >> 32)};
}

void ProviderState::Fill(const SignerFinding& finding, win::DWORD type, win::CRYPT_PROVIDER_SGNR* signer,
                         std::vector<win::CRYPT_PROVIDER_CERT>* chain) {
  // Every certificate of the finding's chain is handed to each context as a companion, not only
  // the certificates after it.
  std::vector<X509*> companions;
  for (const X509Ptr& certificate : finding.chain) companions.push_back(certificate.get());
  for (const X509Ptr& certificate : finding.chain) {
    win::CRYPT_PROVIDER_CERT link{};
    link.cbStruct = sizeof link;
    link.pCert = NewCertificateContext(certificate.get(), companions);
    link.fSelfSigned = X509_self_signed(certificate.get(), 0) == 1;
    chain->push_back(link);
  }
  // Only the last link of the chain is marked as a trusted root, and only when the finding's
  // status is zero.
  if (!chain->empty()) chain->back().fTrustedRoot = finding.status == 0;
  signer->cbStruct = sizeof *signer;
  signer->sftVerifyAsOf = FileTimeOf(finding.verified_at);
  signer->csCertChain = static_cast<win::DWORD>(chain->size());
  // pasCertChain points into the vector's buffer, so the vector must not grow after Fill returns
  // or the pointer would dangle.
  signer->pasCertChain = chain->empty() ? nullptr : chain->data();
  signer->dwSignerType = type;
  signer->dwError = static_cast<win::DWORD>(finding.status);
}

ProviderState::ProviderState(const Verdict& verdict) {
  data_.cbStruct = sizeof data_;
  data_.dwFinalError = static_cast<win::DWORD>(verdict.status);
  // Without a signer the data carries only the final error and zero signers.
  if (!verdict.signer) return;
  Fill(*verdict.signer, 0, &signer_, &signer_chain_);
  if (verdict.countersigner) {
    Fill(*verdict.countersigner, win::SGNR_TYPE_TIMESTAMP, &countersigner_, &countersigner_chain_);
    // pasCounterSigners and pasSigners point at members of this object, one reason the state is
    // neither copyable nor assignable.
    signer_.csCounterSigners = 1;
    signer_.pasCounterSigners = &countersigner_;
  }
  data_.csSigners = 1;
  data_.pasSigners = &signer_;
}

// Releases each certificate context Fill created, for both chains.
ProviderState::~ProviderState() {
  for (const auto* chain : {&signer_chain_, &countersigner_chain_})
    for (const win::CRYPT_PROVIDER_CERT& link : *chain) ReleaseCertificateContext(link.pCert);
}

win::HANDLE ProviderState::Register(ProviderState* state) {
  std::lock_guard<std::mutex> hold(StatesLock());
  LiveStates().insert(state);
  return state;
}

ProviderState* ProviderState::Find(win::HANDLE handle) {
  std::lock_guard<std::mutex> hold(StatesLock());
  auto* state = static_cast<ProviderState*>(handle);
  return LiveStates().count(state) ? state : nullptr;
}

// Whether erase removed the entry decides ownership: of two closes of one handle only one succeeds
// and deletes, and the deletion runs after the lock is dropped.
bool ProviderState::Close(win::HANDLE handle) {
  auto* state = static_cast<ProviderState*>(handle);
  {
    std::lock_guard<std::mutex> hold(StatesLock());
    if (!LiveStates().erase(state)) return false;
  }
  delete state;
  return true;
}

}  // namespace winhost::trust
