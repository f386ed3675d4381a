// VerifyChain over X509_verify_cert.  The callback keeps going after each
// fault so that all of them are seen and the most important one reported.
// OpenSSL knows no code-signing purpose; the usage is checked here, along
// the whole chain, as the platform intersects usages.
#include "trust/certificate_chain.h"

#include <openssl/x509v3.h>

#include "win/wintrust.h"

namespace winhost::trust {

namespace {

// Maps one OpenSSL verification error to the HRESULT reported for it, together with its priority.
struct ChainFault {
  int openssl_error;
  win::HRESULT status;
  int rank;  ///< lower is reported first
};

// Ranks run from 0 (signature faults) through 1 (root and chaining), 2 (validity time), 4 (usage)
// and 5 (critical extension) to 6 (basic constraints). An expired certificate whose issuer also
// cannot be found is reported as CERT_E_CHAINING, because rank 1 beats rank 2.
constexpr ChainFault kFaults[] = {
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, win::TRUST_E_CERT_SIGNATURE, 0},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, win::TRUST_E_CERT_SIGNATURE, 0},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, win::TRUST_E_CERT_SIGNATURE, 0},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, win::CERT_E_UNTRUSTEDROOT, 1},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, win::CERT_E_UNTRUSTEDROOT, 1},
    {X509_V_ERR_CERT_UNTRUSTED, win::CERT_E_UNTRUSTEDROOT, 1},
    {X509_V_ERR_CERT_REJECTED, win::CERT_E_UNTRUSTEDROOT, 1},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, win::CERT_E_CHAINING, 1},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, win::CERT_E_CHAINING, 1},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, win::CERT_E_CHAINING, 1},
    {X509_V_ERR_CERT_HAS_EXPIRED, win::CERT_E_EXPIRED, 2},
    {X509_V_ERR_CERT_NOT_YET_VALID, win::CERT_E_EXPIRED, 2},
    {X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD, win::CERT_E_EXPIRED, 2},
    {X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD, win::CERT_E_EXPIRED, 2},
    {X509_V_ERR_INVALID_PURPOSE, win::CERT_E_WRONG_USAGE, 4},
    {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, win::CERT_E_CRITICAL, 5},
    {X509_V_ERR_INVALID_CA, win::TRUST_E_BASIC_CONSTRAINTS, 6},
    {X509_V_ERR_PATH_LENGTH_EXCEEDED, win::TRUST_E_BASIC_CONSTRAINTS, 6},
    {X509_V_ERR_INVALID_NON_CA, win::TRUST_E_BASIC_CONSTRAINTS, 6},
};
// Any error not in kFaults ranks 7. The collector starts at 8, so even an unlisted fault replaces
// "no fault".
constexpr int kUnlistedRank = 7;
constexpr int kWrongUsageRank = 4;

// A status of 0 with rank 8 means no fault was seen. Note keeps only the lowest rank, and on a tie
// the first fault noted stays.
struct FaultCollector {
  win::HRESULT status = 0;
  int rank = kUnlistedRank + 1;

  void Note(win::HRESULT fault_status, int fault_rank) {
    if (fault_rank < rank) {
      rank = fault_rank;
      status = fault_status;
    }
  }
  void NoteOpenSsl(int error) {
    for (const ChainFault& fault : kFaults)
      if (fault.openssl_error == error) return Note(fault.status, fault.rank);
    Note(win::CERT_E_CHAINING, kUnlistedRank);
  }
};

// Always returns 1, so OpenSSL goes on past each fault and every fault in the chain reaches the
// collector.
int CollectFault(int ok, X509_STORE_CTX* context) {
  if (!ok) static_cast<FaultCollector*>(X509_STORE_CTX_get_app_data(context))->NoteOpenSsl(X509_STORE_CTX_get_error(context));
  return 1;
}

// kAny accepts every certificate. A certificate without an extended key usage extension is
// accepted, except a leaf when time stamping is required. With the extension, the wanted bit must
// be set: the code-signing bit for kCodeSigning, and the time-stamping bit for any other usage.
bool AllowsUsage(X509* certificate, RequiredUsage usage, bool is_leaf) {
  if (usage == RequiredUsage::kAny) return true;
  const bool has_usages = (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0;
  if (!has_usages) return !(is_leaf && usage == RequiredUsage::kTimeStamping);
  const std::uint32_t wanted = usage == RequiredUsage::kCodeSigning ? XKU_CODE_SIGN : XKU_TIMESTAMP;
  return (X509_get_extended_key_usage(certificate) & wanted) != 0;
}

}  // namespace

ChainVerdict VerifyChain(X509_STORE* roots, X509* certificate, STACK_OF(X509) * untrusted, std::time_t at,
                         RequiredUsage usage) {
  ChainVerdict verdict;
  StoreContextPtr context(X509_STORE_CTX_new());
  // Null roots, a failed allocation or a failed init gives CERT_E_CHAINING with an empty chain.
  if (!roots || !context || X509_STORE_CTX_init(context.get(), roots, certificate, untrusted) != 1) {
    verdict.status = win::CERT_E_CHAINING;
    return verdict;
  }
  FaultCollector faults;
  // The app data points at the local collector, which CollectFault uses only during
  // X509_verify_cert below.
  X509_STORE_CTX_set_app_data(context.get(), &faults);
  X509_STORE_CTX_set_verify_cb(context.get(), CollectFault);
  // Purpose ANY keeps OpenSSL from judging the usage; the loop below checks it on every link
  // instead.
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
  // The chain is judged at the time at, not the current time.
  X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), at);
  // If verification failed but no fault came through the callback, the result is still recorded as
  // a chaining fault.
  if (X509_verify_cert(context.get()) != 1 && faults.rank > kUnlistedRank)
    faults.Note(win::CERT_E_CHAINING, kUnlistedRank);

  // The chain as far as OpenSSL built it, with the leaf at index 0; after a failure it may be
  // partial.
  STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
  for (int i = 0; built && i < sk_X509_num(built); ++i) {
    X509* link = sk_X509_value(built, i);
    verdict.chain.push_back(ShareCertificate(link));
    // Every link is checked, so a certificate authority without the required usage fails the whole
    // chain.
    if (!AllowsUsage(link, usage, i == 0)) faults.Note(win::CERT_E_WRONG_USAGE, kWrongUsageRank);
  }
  // If no chain was built, the verdict still holds the leaf itself.
  if (verdict.chain.empty()) verdict.chain.push_back(ShareCertificate(certificate));
  verdict.status = faults.status;
  // Clears this thread's OpenSSL error queue so that later OpenSSL calls do not find errors left
  // over from this verification.
  ERR_clear_error();
  return verdict;
}

}  // namespace winhost::trust
