// FindValidTimestamp.  The legacy form signs, with a SignerInfo, a digest of
// the outer signature and states the time as signingTime; its certificates
// sit in the outer message.  The RFC 3161 form is a SignedData of its own
// whose TSTInfo holds the digest and the time.
#include "trust/timestamp.h"

#include <openssl/objects.h>

#include <cstring>

#include "trust/certificate_chain.h"

namespace winhost::trust {

namespace {

// Type of the unauthenticated attribute FindValidTimestamp treats as an RFC 3161 token;
// kTstInfoOid is the content type that token must carry.
constexpr char kRfc3161TimestampOid[] = "1.3.6.1.4.1.311.3.3.1";
constexpr char kTstInfoOid[] = "1.2.840.113549.1.9.16.1.4";

// Both pointers are borrowed from a message or stack the caller keeps alive until Judge returns.
struct Candidate {
  std::time_t time = 0;
  X509* signer = nullptr;                  ///< borrowed
  STACK_OF(X509)* intermediates = nullptr;  ///< borrowed
};

// Both timestamp forms cover the outer signer's signature value (enc_digest); when it is absent
// the buffer is empty.
Bytes SignatureValue(const SignedMessage& message) {
  const ASN1_OCTET_STRING* value = message.signer_info->enc_digest;
  return value ? Bytes(value->data, value->data + value->length) : Bytes{};
}

// The attribute value is held as a SEQUENCE whose string is the full DER of the countersignature
// or token, ready for d2i.
bool StringOfAttribute(const ASN1_TYPE* value, const unsigned char** data, long* size) {
  if (!value || value->type != V_ASN1_SEQUENCE || !value->value.sequence) return false;
  *data = value->value.sequence->data;
  *size = value->value.sequence->length;
  return true;
}

// The timestamp signer's chain is checked at the stated time for time-stamping use; only a zero
// status yields a Timestamp, whose signer holds its own reference.
std::optional<Timestamp> Judge(const Candidate& candidate, X509_STORE* roots) {
  ChainVerdict chain =
      VerifyChain(roots, candidate.signer, candidate.intermediates, candidate.time, RequiredUsage::kTimeStamping);
  if (chain.status != 0) return std::nullopt;
  Timestamp timestamp;
  timestamp.time = candidate.time;
  timestamp.signer = ShareCertificate(candidate.signer);
  timestamp.chain = std::move(chain.chain);
  return timestamp;
}

std::optional<Timestamp> CheckLegacy(const SignedMessage& message, const ASN1_TYPE* value, X509_STORE* roots) {
  const unsigned char* data;
  long size;
  if (!StringOfAttribute(value, &data, &size)) return std::nullopt;
  const unsigned char* end = data + size;
  // d2i advances data; requiring it to reach end rejects bytes after the SignerInfo.
  PKCS7_SIGNER_INFO* counter = d2i_PKCS7_SIGNER_INFO(nullptr, &data, size);
  std::optional<Timestamp> result;
  // The countersigner carries no certificates of its own, so its certificate and intermediates
  // come from the outer message.
  STACK_OF(X509)* bag = message.pkcs7->d.sign->cert;
  if (counter && data == end && counter->issuer_and_serial && bag) {
    Candidate candidate;
    candidate.intermediates = bag;
    candidate.signer =
        X509_find_by_issuer_and_serial(bag, counter->issuer_and_serial->issuer, counter->issuer_and_serial->serial);
    const ASN1_TYPE* signing_time = PKCS7_get_signed_attribute(counter, NID_pkcs9_signingTime);
    // signingTime must be a UTCTime or GeneralizedTime that converts to POSIX seconds.
    const bool timed = signing_time && (signing_time->type == V_ASN1_UTCTIME ||
                                        signing_time->type == V_ASN1_GENERALIZEDTIME) &&
                       TimeOf(signing_time->value.asn1_string, &candidate.time);
    // The countersignature must declare data as its content type and its messageDigest must be the
    // digest of the outer signature value.
    if (candidate.signer && timed &&
        VerifySignerInfo(counter, candidate.signer, kDataOid, SignatureValue(message)) == 0)
      result = Judge(candidate, roots);
  }
  // counter is freed on every path; the returned Timestamp refers only to certificates from the
  // outer message, not to counter.
  PKCS7_SIGNER_INFO_free(counter);
  return result;
}

bool ImprintMatches(TS_TST_INFO* info, const Bytes& signature_value) {
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
  const X509_ALGOR* algorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
  const ASN1_OCTET_STRING* stated = imprint ? TS_MSG_IMPRINT_get_msg(imprint) : nullptr;
  const EVP_MD* md = algorithm ? EVP_get_digestbyobj(algorithm->algorithm) : nullptr;
  if (!md || !stated) return false;
  // The signature value is hashed with the algorithm the imprint names, and the result must equal
  // the imprint's digest in length and bytes.
  const Bytes actual = DigestOf(md, signature_value.data(), signature_value.size());
  return !actual.empty() && static_cast<std::size_t>(stated->length) == actual.size() &&
         std::memcmp(stated->data, actual.data(), actual.size()) == 0;
}

std::optional<Timestamp> CheckRfc3161(const SignedMessage& message, const ASN1_TYPE* value, X509_STORE* roots) {
  const unsigned char* data;
  long size;
  if (!StringOfAttribute(value, &data, &size)) return std::nullopt;
  const unsigned char* end = data + size;
  CmsPtr token(d2i_CMS_ContentInfo(nullptr, &data, size));
  if (!token || data != end || !ObjectIs(CMS_get0_eContentType(token.get()), kTstInfoOid)) return std::nullopt;
  // The signer's chain is judged below at the token's own time.
  BioPtr content(BIO_new(BIO_s_mem()));
  // CMS_verify checks the token's signature and writes the signed TSTInfo into the memory BIO;
  // CMS_NO_SIGNER_CERT_VERIFY leaves chain checking to Judge, and CMS_BINARY keeps the content
  // bytes unconverted.
  if (!content || CMS_verify(token.get(), nullptr, nullptr, nullptr, content.get(),
                             CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
    return std::nullopt;
  const unsigned char* info_data = nullptr;
  // info_data points into the BIO's buffer, which lives as long as content.
  const long info_size = BIO_get_mem_data(content.get(), &info_data);
  TstInfoPtr info(d2i_TS_TST_INFO(nullptr, &info_data, info_size));
  // The signer list is get0 (certificates owned by the token) and the certificate stack get1
  // (owned here), hence the two holder types.
  CertificateListPtr signers(CMS_get0_signers(token.get()));
  CertificateStackPtr certificates(CMS_get1_certs(token.get()));
  Candidate candidate;
  // The token must have exactly one signer and an imprint that matches the outer signature value.
  if (!info || !ImprintMatches(info.get(), SignatureValue(message)) || !signers || sk_X509_num(signers.get()) != 1 ||
      !TimeOf(TS_TST_INFO_get_time(info.get()), &candidate.time))
    return std::nullopt;
  // Borrowed from the token and stack, which outlive the call to Judge.
  candidate.signer = sk_X509_value(signers.get(), 0);
  candidate.intermediates = certificates.get();
  return Judge(candidate, roots);
}

}  // namespace

// Walks every value of every unauthenticated attribute in order and returns the first timestamp of
// either form that verifies; other attribute types and failing candidates are passed over.
std::optional<Timestamp> FindValidTimestamp(const SignedMessage& message, X509_STORE* roots) {
  STACK_OF(X509_ATTRIBUTE)* attributes = message.signer_info->unauth_attr;
  for (int i = 0; attributes && i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
    X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
    const ASN1_OBJECT* type = X509_ATTRIBUTE_get0_object(attribute);
    for (int v = 0; v < X509_ATTRIBUTE_count(attribute); ++v) {
      const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, v);
      std::optional<Timestamp> found;
      if (OBJ_obj2nid(type) == NID_pkcs9_countersignature)
        found = CheckLegacy(message, value, roots);
      else if (ObjectIs(type, kRfc3161TimestampOid))
        found = CheckRfc3161(message, value, roots);
      if (found) return found;
    }
  }
  // Clears the error queue entries that failed candidates left behind when none verified.
  ERR_clear_error();
  return std::nullopt;
}

}  // namespace winhost::trust
