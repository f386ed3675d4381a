// Owning holders for the OpenSSL objects the verifier passes around.
#pragma once

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace winhost::trust {

// Binds an OpenSSL free function into the deleter's type, so each holder below is a unique_ptr
// with no per-object deleter state and its release routine fixed at compile time.
template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  // unique_ptr calls this only for a non-null pointer, so Free never sees null from a holder.
  void operator()(T* object) const { Free(object); }
};

using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslDeleter<PKCS7, PKCS7_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OpenSslDeleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, OpenSslDeleter<TS_TST_INFO, TS_TST_INFO_free>>;
using StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter<X509_STORE, X509_STORE_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;

// Frees every certificate in the stack as well as the stack itself, for stacks that own their
// certificates (what a get1 call returns), unlike FreeCertificateList below.
inline void FreeCertificateStack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
using CertificateStackPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), FreeCertificateStack>>;
/// A list of certificates owned elsewhere (what a get0 call returns).
inline void FreeCertificateList(STACK_OF(X509) * list) { sk_X509_free(list); }
using CertificateListPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<STACK_OF(X509), FreeCertificateList>>;

/// A counted reference to a certificate owned elsewhere.
inline X509Ptr ShareCertificate(X509* certificate) {
  // The added reference balances the X509_free the returned holder will make, leaving the original
  // owner's reference intact; a null certificate gives an empty holder.
  if (certificate) X509_up_ref(certificate);
  return X509Ptr(certificate);
}

}  // namespace winhost::trust
