// The signature itself: a PKCS#7 SignedData whose content names the file's
// digest, signed by one signer over its authenticated attributes.
#pragma once

#include <ctime>

#include "trust/openssl_holders.h"
#include "trust/streaming_digest.h"
#include "trust/subject_kind.h"
#include "win/types.h"

namespace winhost::trust {

struct SignedMessage {
  Pkcs7Ptr pkcs7;
  PKCS7_SIGNER_INFO* signer_info = nullptr;  ///< owned by pkcs7
  X509* signer = nullptr;                    ///< owned by pkcs7; null when it is missing
  const EVP_MD* file_digest_algorithm = nullptr;
  Bytes signed_file_digest;
  Bytes indirect_content;  ///< value octets of the signed content, which messageDigest covers
};

/// Decodes the signature of a file of the given kind.  The whole blob must
/// be one SignedData with exactly one signer.
win::HRESULT ParseSignedMessage(const Bytes& der, SubjectKind kind, SignedMessage* message);

/// Checks a signer's authenticated attributes (content type and digest of
/// `content`) and its signature over them with `certificate`'s key.
win::HRESULT VerifySignerInfo(PKCS7_SIGNER_INFO* signer_info, X509* certificate, const char* expected_content_type,
                              const Bytes& content);

/// Time of an ASN.1 time value; false when it holds none.
bool TimeOf(const ASN1_TIME* time, std::time_t* seconds);

/// True when the DER element content is the OID given in dotted form.
bool IsObjectId(const std::uint8_t* content, std::size_t size, const char* dotted);
bool ObjectIs(const ASN1_OBJECT* object, const char* dotted);

/// The content type of Authenticode's signed content (SpcIndirectDataContent).
inline constexpr char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
inline constexpr char kDataOid[] = "1.2.840.113549.1.7.1";

}  // namespace winhost::trust
