// VerifyFile: the checks in the order the platform applies them; the first
// fault decides the status.
#include "trust/verifier.h"

#include <openssl/x509v3.h>

#include <cstring>

#include "trust/certificate_chain.h"
#include "trust/file_source.h"
#include "trust/installer_package.h"
#include "trust/pe_image.h"
#include "trust/signed_message.h"
#include "trust/subject_kind.h"
#include "trust/timestamp.h"
#include "trust/trust_roots.h"
#include "win/wintrust.h"

namespace winhost::trust {

namespace {

/// The signature of the file and the digest of what it covers.
struct SignedSubject {
  // digest is set by ReadSubject to the function that matches the subject's kind. pe_layout is
  // filled only for PE images and package only for installer packages.
  Bytes signature;
  win::HRESULT (*digest)(SignedSubject& self, const EVP_MD* algorithm, Bytes* digest) = nullptr;
  const FileSource* file = nullptr;
  PeLayout pe_layout;
  InstallerPackage package;
};

win::HRESULT DigestOfImage(SignedSubject& self, const EVP_MD* algorithm, Bytes* digest) {
  return DigestPeImage(*self.file, self.pe_layout, algorithm, digest);
}

win::HRESULT DigestOfPackage(SignedSubject& self, const EVP_MD* algorithm, Bytes* digest) {
  return self.package.Digest(algorithm, digest);
}

// The digest function is chosen before the read, so a successful read always leaves it set. An
// unknown kind returns TRUST_E_SUBJECT_FORM_UNKNOWN with digest still null. subject->file must
// already point at the open file.
win::HRESULT ReadSubject(SubjectKind kind, const std::string& path, SignedSubject* subject) {
  switch (kind) {
    case SubjectKind::kPortableExecutable:
      subject->digest = DigestOfImage;
      return ReadPeSignature(*subject->file, &subject->pe_layout, &subject->signature);
    case SubjectKind::kInstallerPackage:
      subject->digest = DigestOfPackage;
      if (const win::HRESULT opened = subject->package.Open(path); opened != 0) return opened;
      return subject->package.ReadSignature(&subject->signature);
    case SubjectKind::kUnknown:
      break;
  }
  return win::TRUST_E_SUBJECT_FORM_UNKNOWN;
}

constexpr char kLifetimeSigningOid[] = "1.3.6.1.4.1.311.10.3.13";

/// A certificate with the lifetime-signing usage is judged now, whatever
/// the timestamp says.
bool HasLifetimeSigning(X509* certificate) {
  // Without an extended-key-usage extension, usages is null: the loop never runs and the result is
  // false.
  EXTENDED_KEY_USAGE* usages =
      static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr));
  bool found = false;
  for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages); ++i)
    found = found || ObjectIs(sk_ASN1_OBJECT_value(usages, i), kLifetimeSigningOid);
  sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
  return found;
}

// Each check returns at its first fault, in this order: reading, parsing, digest comparison,
// signer signature, then the chain. The timestamp only shifts the verification time and never
// fails the file.
win::HRESULT Judge(const std::string& path, const FileSource& file, Verdict* verdict) {
  const SubjectKind kind = DetectSubject(file);
  SignedSubject subject;
  subject.file = &file;
  if (const win::HRESULT read = ReadSubject(kind, path, &subject); read != 0) return read;

  SignedMessage message;
  if (const win::HRESULT parsed = ParseSignedMessage(subject.signature, kind, &message); parsed != 0) return parsed;
  Bytes digest;
  // The file is hashed with the algorithm the signature names, so the result can be compared byte
  // for byte with the digest that was signed.
  if (const win::HRESULT hashed = subject.digest(subject, message.file_digest_algorithm, &digest); hashed != 0)
    return hashed;
  if (digest != message.signed_file_digest) return win::TRUST_E_BAD_DIGEST;

  // The signer finding is recorded before its signature is checked, so a bad signature still
  // reports who signed. Until VerifyChain replaces it, the chain holds only the signer, and
  // verified_at starts as the current time.
  SignerFinding& signer = verdict->signer.emplace();
  signer.certificate = ShareCertificate(message.signer);
  signer.chain.push_back(ShareCertificate(message.signer));
  signer.verified_at = std::time(nullptr);
  if (const win::HRESULT signed_ok = VerifySignerInfo(message.signer_info, message.signer, kIndirectDataOid,
                                                      message.indirect_content);
      signed_ok != 0)
    return signed_ok;

  // The roots are reloaded on every call, so changes to the trust folder or the variable take
  // effect on the next verification.
  StorePtr roots = LoadTrustedRoots();
  // Without a valid timestamp there is no countersigner and the chain is judged at the current
  // time. A lifetime-signing certificate is also judged now, but its countersigner is still
  // reported.
  if (std::optional<Timestamp> timestamp = FindValidTimestamp(message, roots.get())) {
    if (!HasLifetimeSigning(message.signer)) signer.verified_at = timestamp->time;
    SignerFinding& countersigner = verdict->countersigner.emplace();
    countersigner.verified_at = timestamp->time;
    countersigner.certificate = std::move(timestamp->signer);
    countersigner.chain = std::move(timestamp->chain);
  }
  // The certificates carried in the signature serve as intermediates. The chain's status becomes
  // both the signer's status and the result of the whole check.
  ChainVerdict chain = VerifyChain(roots.get(), message.signer, message.pkcs7->d.sign->cert, signer.verified_at,
                                   RequiredUsage::kCodeSigning);
  signer.chain = std::move(chain.chain);
  signer.status = chain.status;
  return chain.status;
}

}  // namespace

// last_error follows the status, so a trusted file leaves 0. Clearing OpenSSL's error queue keeps
// this call's errors from reaching the next caller.
Verdict VerifyFile(const std::string& path) {
  Verdict verdict;
  FileSource file;
  std::uint32_t open_error = 0;
  if (!file.Open(path, &open_error)) {
    // As the platform does: no signature could be found, and the last error
    // says why.
    verdict.status = win::TRUST_E_NOSIGNATURE;
    verdict.last_error = open_error;
    return verdict;
  }
  verdict.status = Judge(path, file, &verdict);
  verdict.last_error = static_cast<win::DWORD>(verdict.status);
  ERR_clear_error();
  return verdict;
}

}  // namespace winhost::trust
