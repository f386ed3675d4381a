// Fuzz target: mutated signature blobs through the signature's parser, the
// signer's checks, the timestamp search and the chain, for both kinds of
// file.  Nothing may crash; with no trusted root nothing can verify.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "trust/certificate_chain.h"
#include "trust/signed_message.h"
#include "trust/timestamp.h"

using namespace winhost::trust;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const StorePtr no_roots(X509_STORE_new());
  const Bytes der(data, data + size);
  for (const SubjectKind kind : {SubjectKind::kInstallerPackage, SubjectKind::kPortableExecutable}) {
    SignedMessage message;
    if (ParseSignedMessage(der, kind, &message) != 0) continue;
    VerifySignerInfo(message.signer_info, message.signer, kIndirectDataOid, message.indirect_content);
    FindValidTimestamp(message, no_roots.get());
    const ChainVerdict chain = VerifyChain(no_roots.get(), message.signer, message.pkcs7->d.sign->cert,
                                           std::time(nullptr), RequiredUsage::kCodeSigning);
    if (chain.status == 0) std::abort();  // trusted without any trusted root
  }
  ERR_clear_error();
  return 0;
}
