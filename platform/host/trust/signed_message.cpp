// ParseSignedMessage and VerifySignerInfo.  The signed content (an
// SpcIndirectDataContent) has no OpenSSL parser; it is read with DerReader.
#include "trust/signed_message.h"

#include <openssl/objects.h>

#include <cstring>

#include "trust/der_reader.h"
#include "win/wintrust.h"

namespace winhost::trust {

namespace {

// Type the SIP data must carry in a signature for a PE image; checked by SubjectDataMatches.
constexpr char kPeImageDataOid[] = "1.3.6.1.4.1.311.2.1.15";
constexpr char kSipInfoOid[] = "1.3.6.1.4.1.311.2.1.30";
// The installer package's subject interface package {000C10F1-0000-0000-C000-000000000046}.
constexpr std::uint8_t kInstallerSipGuid[16] = {0xF1, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The only digests accepted, both for the file digest in the signed content and for the signer's
// digest; any other gives CRYPT_E_UNKNOWN_ALGO.
constexpr int kAcceptedDigests[] = {NID_sha1, NID_sha256, NID_sha384, NID_sha512};

// Maps the algorithm object to its NID and returns the EVP digest only when that NID is in
// kAcceptedDigests; null otherwise.
const EVP_MD* AcceptedDigest(const ASN1_OBJECT* algorithm) {
  const int nid = OBJ_obj2nid(algorithm);
  for (int accepted : kAcceptedDigests)
    if (nid == accepted) return EVP_get_digestbynid(nid);
  return nullptr;
}

// start and total_size cover the whole DER element, tag and length included, which is the form
// d2i_ASN1_OBJECT parses; the temporary object is freed before returning.
const EVP_MD* DigestOfObjectId(const DerElement& oid) {
  const unsigned char* p = oid.start;
  ASN1_OBJECT* object = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(oid.total_size));
  const EVP_MD* digest = object ? AcceptedDigest(object) : nullptr;
  ASN1_OBJECT_free(object);
  return digest;
}

/// The SIP data must say the signature was made for this kind of file.
bool SubjectDataMatches(const DerElement& type, DerReader value_reader, SubjectKind kind) {
  // For a PE image only the type OID is checked; the value is not read.
  if (kind == SubjectKind::kPortableExecutable) return IsObjectId(type.content, type.content_size, kPeImageDataOid);
  // For an installer package the value must be a SEQUENCE holding an INTEGER and then a 16-byte
  // OCTET STRING equal to kInstallerSipGuid; fields after the GUID are not read.
  if (!IsObjectId(type.content, type.content_size, kSipInfoOid)) return false;
  DerElement sip_info, version, guid;
  if (!value_reader.Expect(der_tag::kSequence, &sip_info)) return false;
  DerReader fields(sip_info);
  return fields.Expect(der_tag::kInteger, &version) && fields.Expect(der_tag::kOctetString, &guid) &&
         guid.content_size == sizeof kInstallerSipGuid &&
         std::memcmp(guid.content, kInstallerSipGuid, sizeof kInstallerSipGuid) == 0;
}

/// SpcIndirectDataContent ::= SEQUENCE { data SEQUENCE { type, value },
///   messageDigest SEQUENCE { SEQUENCE { algorithm, parameters }, OCTET STRING } }
win::HRESULT ReadIndirectData(const ASN1_TYPE* content, SubjectKind kind, SignedMessage* message) {
  // A SEQUENCE arrives as an ASN1_TYPE whose string holds its full encoding, which is parsed back
  // into one DER element below.
  if (!content || content->type != V_ASN1_SEQUENCE || !content->value.sequence) return win::CRYPT_E_BAD_MSG;
  const ASN1_STRING* sequence = content->value.sequence;
  DerElement whole, data, type, digest_info, algorithm, algorithm_oid, digest;
  if (!ParseWhole(sequence->data, static_cast<std::size_t>(sequence->length), &whole) ||
      whole.tag != der_tag::kSequence)
    return win::CRYPT_E_BAD_MSG;
  DerReader fields(whole);
  if (!fields.Expect(der_tag::kSequence, &data) || !fields.Expect(der_tag::kSequence, &digest_info))
    return win::CRYPT_E_BAD_MSG;
  DerReader data_fields(data);
  if (!data_fields.Expect(der_tag::kObjectId, &type)) return win::CRYPT_E_BAD_MSG;
  // Content that is well formed but made for another kind of file gives
  // TRUST_E_SUBJECT_FORM_UNKNOWN rather than a bad-message error.
  if (!SubjectDataMatches(type, data_fields, kind)) return win::TRUST_E_SUBJECT_FORM_UNKNOWN;

  DerReader digest_fields(digest_info);
  if (!digest_fields.Expect(der_tag::kSequence, &algorithm) || !digest_fields.Expect(der_tag::kOctetString, &digest))
    return win::CRYPT_E_BAD_MSG;
  DerReader algorithm_fields(algorithm);
  if (!algorithm_fields.Expect(der_tag::kObjectId, &algorithm_oid)) return win::CRYPT_E_BAD_MSG;
  message->file_digest_algorithm = DigestOfObjectId(algorithm_oid);
  if (!message->file_digest_algorithm) return win::CRYPT_E_UNKNOWN_ALGO;
  // The stated digest must be exactly as long as the algorithm's output, e.g. 32 bytes for
  // SHA-256, else TRUST_E_BAD_DIGEST.
  if (digest.content_size != static_cast<std::size_t>(EVP_MD_get_size(message->file_digest_algorithm)))
    return win::TRUST_E_BAD_DIGEST;
  message->signed_file_digest.assign(digest.content, digest.content + digest.content_size);
  // Only the content octets of the outer SEQUENCE are kept, without its tag and length;
  // VerifySignerInfo checks messageDigest against these bytes.
  message->indirect_content.assign(whole.content, whole.content + whole.content_size);
  return 0;
}

// The contentType attribute must be present and be an OBJECT equal to the dotted OID given.
bool ContentTypeIs(PKCS7_SIGNER_INFO* signer_info, const char* dotted) {
  const ASN1_TYPE* type = PKCS7_get_signed_attribute(signer_info, NID_pkcs9_contentType);
  return type && type->type == V_ASN1_OBJECT && ObjectIs(type->value.object, dotted);
}

}  // namespace

// A null object never matches; otherwise the raw encodings are compared.
bool ObjectIs(const ASN1_OBJECT* object, const char* dotted) {
  return object && IsObjectId(OBJ_get0_data(object), OBJ_length(object), dotted);
}

// Builds the expected object from dotted text (the 1 makes OBJ_txt2obj accept only numeric form)
// and compares its encoding byte for byte; text that does not parse never matches.
bool IsObjectId(const std::uint8_t* content, std::size_t size, const char* dotted) {
  ASN1_OBJECT* expected = OBJ_txt2obj(dotted, 1);
  const bool same = expected && static_cast<std::size_t>(OBJ_length(expected)) == size &&
                    std::memcmp(OBJ_get0_data(expected), content, size) == 0;
  ASN1_OBJECT_free(expected);
  return same;
}

// timegm reads the broken-down time as UTC, the zone ASN.1 times are converted to.
bool TimeOf(const ASN1_TIME* time, std::time_t* seconds) {
  struct tm broken {};
  if (!time || ASN1_TIME_to_tm(time, &broken) != 1) return false;
  *seconds = timegm(&broken);
  return true;
}

win::HRESULT ParseSignedMessage(const Bytes& der, SubjectKind kind, SignedMessage* message) {
  const unsigned char* p = der.data();
  // d2i advances p past what it decoded, so comparing p with the end afterwards detects bytes
  // after the SignedData.
  message->pkcs7.reset(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
  if (!message->pkcs7) return win::CRYPT_E_ASN1_BADTAG;
  if (p != der.data() + der.size()) return win::CRYPT_E_BAD_MSG;  // something follows the signature
  PKCS7* pkcs7 = message->pkcs7.get();
  // Only a SignedData with inner content is accepted, and that content must be
  // SpcIndirectDataContent.
  if (!PKCS7_type_is_signed(pkcs7) || !pkcs7->d.sign || !pkcs7->d.sign->contents) return win::CRYPT_E_BAD_MSG;
  const PKCS7* contents = pkcs7->d.sign->contents;
  if (!ObjectIs(contents->type, kIndirectDataOid)) return win::CRYPT_E_BAD_MSG;
  if (const win::HRESULT status = ReadIndirectData(contents->d.other, kind, message); status != 0) return status;

  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(pkcs7);
  // A null signer stack counts as zero signers: none gives TRUST_E_NOSIGNATURE, two or more give
  // CRYPT_E_BAD_MSG.
  const int signer_count = signers ? sk_PKCS7_SIGNER_INFO_num(signers) : 0;
  if (signer_count == 0) return win::TRUST_E_NOSIGNATURE;
  if (signer_count != 1) return win::CRYPT_E_BAD_MSG;
  // signer_info and signer are borrowed from pkcs7 and stay valid only while message->pkcs7 holds
  // it.
  message->signer_info = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  const PKCS7_ISSUER_AND_SERIAL* id = message->signer_info->issuer_and_serial;
  if (!id || !pkcs7->d.sign->cert) return win::TRUST_E_NO_SIGNER_CERT;
  // The signer's certificate is looked up by issuer and serial among the certificates the message
  // carries.
  message->signer = X509_find_by_issuer_and_serial(pkcs7->d.sign->cert, id->issuer, id->serial);
  return message->signer ? 0 : win::TRUST_E_NO_SIGNER_CERT;
}

win::HRESULT VerifySignerInfo(PKCS7_SIGNER_INFO* signer_info, X509* certificate, const char* expected_content_type,
                              const Bytes& content) {
  // Authenticated attributes are required, because the signature is checked over them and they
  // bind the content through messageDigest.
  if (!signer_info->auth_attr || sk_X509_ATTRIBUTE_num(signer_info->auth_attr) == 0) return win::CRYPT_E_BAD_MSG;
  if (!ContentTypeIs(signer_info, expected_content_type)) return win::CRYPT_E_BAD_MSG;
  const EVP_MD* algorithm = signer_info->digest_alg ? AcceptedDigest(signer_info->digest_alg->algorithm) : nullptr;
  if (!algorithm) return win::CRYPT_E_UNKNOWN_ALGO;

  const ASN1_OCTET_STRING* stated = PKCS7_digest_from_attributes(signer_info->auth_attr);
  // The content is hashed with the signer's algorithm and compared with messageDigest; a failed
  // hash (empty result) also gives TRUST_E_BAD_DIGEST.
  const Bytes actual = DigestOf(algorithm, content.data(), content.size());
  if (!stated || actual.empty() || static_cast<std::size_t>(stated->length) != actual.size() ||
      std::memcmp(stated->data, actual.data(), actual.size()) != 0)
    return win::TRUST_E_BAD_DIGEST;

  // The signature covers the attributes encoded as a SET OF.
  unsigned char* attributes = nullptr;
  // ASN1_item_i2d allocates the encoding, freed below with OPENSSL_free; a size of zero or less
  // means encoding failed and verification fails.
  const int attributes_size = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer_info->auth_attr), &attributes,
                                            ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
  EVP_PKEY* key = X509_get0_pubkey(certificate);
  DigestContextPtr context(EVP_MD_CTX_new());
  // Any missing piece or failed step leaves verified false; EVP_DigestVerify hashes the attribute
  // encoding with the signer's algorithm and checks enc_digest against it with the certificate's
  // key.
  const bool verified = attributes_size > 0 && key && context && signer_info->enc_digest &&
                        EVP_DigestVerifyInit(context.get(), nullptr, algorithm, nullptr, key) == 1 &&
                        EVP_DigestVerify(context.get(), signer_info->enc_digest->data,
                                         static_cast<std::size_t>(signer_info->enc_digest->length), attributes,
                                         static_cast<std::size_t>(attributes_size)) == 1;
  OPENSSL_free(attributes);
  // Failed encoding or key setup is reported as NTE_BAD_SIGNATURE too.
  return verified ? 0 : win::NTE_BAD_SIGNATURE;
}

}  // namespace winhost::trust
