// crypt32.so, certificate chains: CertGetCertificateChain,
// CertFreeCertificateChain, CertVerifyCertificateChainPolicy.  A chain is
// built from the certificate and those that came with it, against the
// machine's trusted roots.
#include <ctime>
#include <vector>

#include "trust/certificate_chain.h"
#include "trust/certificate_context.h"
#include "trust/export.h"
#include "trust/trust_roots.h"
#include "win/errors.h"
#include "win/wintrust.h"

namespace {

using namespace winhost::trust;

struct StatusBits {
  win::HRESULT status;
  win::DWORD error_bits;
};
// ErrorBits looks up a verdict's status here to get the chain's error bit. Each status maps to
// exactly one bit.
constexpr StatusBits kStatusBits[] = {
    {win::TRUST_E_CERT_SIGNATURE, win::CERT_TRUST_IS_NOT_SIGNATURE_VALID},
    {win::CERT_E_UNTRUSTEDROOT, win::CERT_TRUST_IS_UNTRUSTED_ROOT},
    {win::CERT_E_CHAINING, win::CERT_TRUST_IS_PARTIAL_CHAIN},
    {win::CERT_E_EXPIRED, win::CERT_TRUST_IS_NOT_TIME_VALID},
    {win::CERT_E_WRONG_USAGE, win::CERT_TRUST_IS_NOT_VALID_FOR_USAGE},
    {win::TRUST_E_BASIC_CONSTRAINTS, win::CERT_TRUST_INVALID_BASIC_CONSTRAINTS},
};

constexpr char kCodeSigningOid[] = "1.3.6.1.5.5.7.3.3";
constexpr char kTimeStampingOid[] = "1.3.6.1.5.5.7.3.8";
// These are the seconds between the FILETIME epoch and the Unix epoch, and TimeOf subtracts them.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

/// The allocation behind a chain context.
struct HostChain {
  // context must stay the first member, because CertFreeCertificateChain and
  // CertVerifyCertificateChainPolicy turn a chain context's address back into its HostChain.
  win::CERT_CHAIN_CONTEXT context{};
  win::CERT_SIMPLE_CHAIN simple{};
  win::CERT_SIMPLE_CHAIN* simple_list[1] = {};
  // element_list holds pointers into elements, so elements is sized once, before any pointer is
  // taken, and never resized after.
  std::vector<win::CERT_CHAIN_ELEMENT> elements;
  std::vector<win::CERT_CHAIN_ELEMENT*> element_list;
  // The status is kept beside the bit flags so CertVerifyCertificateChainPolicy can report the
  // HRESULT itself.
  win::HRESULT status = 0;
};

RequiredUsage UsageAsked(const win::CERT_CHAIN_PARA* parameters) {
  if (!parameters) return RequiredUsage::kAny;
  const win::CERT_USAGE_MATCH& match = parameters->RequestedUsage;
  // Identifiers are scanned in order and the first recognized one decides: time stamping listed
  // before code signing yields kTimeStamping. A null entry compares as an empty string. No list,
  // or no recognized identifier, asks for no usage.
  for (win::DWORD i = 0; match.rgpszUsageIdentifier && i < match.cUsageIdentifier; ++i) {
    const std::string usage = match.rgpszUsageIdentifier[i] ? match.rgpszUsageIdentifier[i] : "";
    if (usage == kCodeSigningOid) return RequiredUsage::kCodeSigning;
    if (usage == kTimeStampingOid) return RequiredUsage::kTimeStamping;
  }
  return RequiredUsage::kAny;
}

std::time_t TimeOf(const win::FILETIME* time) {
  // A null time means the current time.
  if (!time) return std::time(nullptr);
  // A FILETIME counts 100 ns ticks from 1601, and dividing by ten million gives seconds. For
  // example, 116444736000000000 ticks is 11644473600 s, which becomes 0, the Unix epoch.
  const std::uint64_t ticks = (std::uint64_t{time->dwHighDateTime} << 32) | time->dwLowDateTime;
  return static_cast<std::time_t>(static_cast<std::int64_t>(ticks / 10000000) - kSecondsFrom1601To1970);
}

win::DWORD ErrorBits(win::HRESULT status) {
  for (const StatusBits& entry : kStatusBits)
    if (entry.status == status) return entry.error_bits;
  // A zero status has no error bits. Any nonzero status missing from the table is reported as a
  // partial chain.
  return status == 0 ? win::CERT_TRUST_NO_ERROR : win::CERT_TRUST_IS_PARTIAL_CHAIN;
}

HostChain* BuildChain(X509* certificate, STACK_OF(X509) * intermediates, std::time_t at, RequiredUsage usage) {
  // The trusted roots are loaded anew for every chain that is built.
  StorePtr roots = LoadTrustedRoots();
  ChainVerdict verdict = VerifyChain(roots.get(), certificate, intermediates, at, usage);
  auto* chain = new HostChain;
  chain->status = verdict.status;
  chain->elements.resize(verdict.chain.size());
  for (std::size_t i = 0; i < verdict.chain.size(); ++i) {
    chain->elements[i].cbSize = sizeof(win::CERT_CHAIN_ELEMENT);
    // Each element gets its own context with one reference and no companions, and
    // CertFreeCertificateChain releases it.
    chain->elements[i].pCertContext = NewCertificateContext(verdict.chain[i].get());
    chain->element_list.push_back(&chain->elements[i]);
  }
  // The simple chain and the whole chain context get the same trust status, with no info bits.
  const win::CERT_TRUST_STATUS trust{ErrorBits(verdict.status), 0};
  chain->simple = {sizeof(win::CERT_SIMPLE_CHAIN), trust, static_cast<win::DWORD>(chain->element_list.size()),
                   chain->element_list.data()};
  chain->simple_list[0] = &chain->simple;
  // There is exactly one simple chain, and its elements run from the certificate upward as
  // VerifyChain built them.
  chain->context = {sizeof(win::CERT_CHAIN_CONTEXT), trust, 1, chain->simple_list};
  return chain;
}

}  // namespace

TRUST_EXPORT win::BOOL CertGetCertificateChain(win::HCERTCHAINENGINE engine, win::PCCERT_CONTEXT certificate,
                                               win::FILETIME* time, win::HCERTSTORE additional_store,
                                               win::CERT_CHAIN_PARA* chain_para, win::DWORD flags, void* reserved,
                                               win::PCCERT_CHAIN_CONTEXT* chain) {
  try {
    X509Ptr decoded = CertificateOf(certificate);
    // A null or undecodable certificate and a null out pointer are both refused before anything is
    // built, and *chain is not touched.
    if (!decoded || !chain) {
      win::SetLastError(win::ERROR_INVALID_PARAMETER);
      return win::FALSE;
    }
    // Intermediates come from the certificates that came with this one, as
    // they would from the store of the message it was taken from.
    CertificateStackPtr companions = CompanionsOf(certificate);
    *chain = &BuildChain(decoded.get(), companions.get(), TimeOf(time), UsageAsked(chain_para))->context;
    return win::TRUE;
  } catch (...) {
    win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
    return win::FALSE;
  }
}

TRUST_EXPORT void CertFreeCertificateChain(win::PCCERT_CHAIN_CONTEXT chain) {
  if (!chain) return;
  auto* host = reinterpret_cast<HostChain*>(const_cast<win::CERT_CHAIN_CONTEXT*>(chain));
  // Only the chain's own reference to each element is dropped, so an element context that a caller
  // duplicated stays alive.
  for (const win::CERT_CHAIN_ELEMENT& element : host->elements) ReleaseCertificateContext(element.pCertContext);
  delete host;
}

/// Both the base and the Authenticode policy report the chain's first fault.
TRUST_EXPORT win::BOOL CertVerifyCertificateChainPolicy(win::LPCSTR policy, win::PCCERT_CHAIN_CONTEXT chain,
                                                        win::CERT_CHAIN_POLICY_PARA* policy_para,
                                                        win::CERT_CHAIN_POLICY_STATUS* policy_status) {
  // The policy identifiers are compared as pointer values, and any other policy is refused.
  const bool known = policy == win::CERT_CHAIN_POLICY_BASE || policy == win::CERT_CHAIN_POLICY_AUTHENTICODE;
  if (!known || !chain || !policy_status) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return win::FALSE;
  }
  const auto* host = reinterpret_cast<const HostChain*>(chain);
  policy_status->dwError = static_cast<win::DWORD>(host->status);
  // A zero status yields indices of -1. Any fault is placed at the first element of the first
  // chain.
  policy_status->lChainIndex = host->status == 0 ? -1 : 0;
  policy_status->lElementIndex = host->status == 0 ? -1 : 0;
  return win::TRUE;
}
