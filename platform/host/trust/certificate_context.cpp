// HostCertificate: the DER and the name and serial blobs are separate
// allocations so the structure stays standard-layout.
#include "trust/certificate_context.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace winhost::trust {

namespace {

constexpr std::uint32_t kTag = 0x54525354;  // "TSRT"
// The casts between a CERT_CONTEXT pointer and its whole HostCertificate, in Ours and
// NewCertificateContext, depend on the structure staying standard-layout.
static_assert(std::is_standard_layout_v<HostCertificate>);

/// Our contexts name this value as their store.  It is looked at first, so
/// that nothing beyond the public structure is read from a pointer that is
/// not ours.
void* const kOurStore = reinterpret_cast<void*>(std::uintptr_t{kTag});

HostCertificate* Ours(win::PCCERT_CONTEXT context) {
  if (!context || context->hCertStore != kOurStore) return nullptr;
  // This cast is legal because context is the first member of a standard-layout HostCertificate.
  // The tag check that follows catches a pointer that only happens to carry our store value.
  auto* certificate = reinterpret_cast<HostCertificate*>(const_cast<win::CERT_CONTEXT*>(context));
  return certificate->tag == kTag ? certificate : nullptr;
}

/// Encodes with an i2d function into a new buffer; the size goes to *size.
template <typename T>
std::uint8_t* Encode(int (*encode)(const T*, unsigned char**), const T* value, win::DWORD* size) {
  unsigned char* out = nullptr;
  // A null value is handled like a failed encoding: nothing is allocated and *size is left as it
  // was.
  const int length = value ? encode(value, &out) : -1;
  if (length <= 0) return nullptr;
  // The DER is copied into a new[] buffer so that ReleaseCertificateContext can free every blob
  // the same way, with delete[].
  auto* copy = new std::uint8_t[static_cast<std::size_t>(length)];
  std::memcpy(copy, out, static_cast<std::size_t>(length));
  OPENSSL_free(out);
  *size = static_cast<win::DWORD>(length);
  return copy;
}

std::uint8_t* SerialContent(X509* certificate, win::DWORD* size) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
  // The blob holds only the INTEGER's content octets as OpenSSL keeps them, with no tag or length.
  // An absent or empty serial leaves the blob null and its size at zero.
  if (!serial || serial->length <= 0) return nullptr;
  auto* copy = new std::uint8_t[static_cast<std::size_t>(serial->length)];
  std::memcpy(copy, serial->data, static_cast<std::size_t>(serial->length));
  *size = static_cast<win::DWORD>(serial->length);
  return copy;
}

std::uint8_t* EncodeAll(const std::vector<X509*>& certificates, std::size_t* size) {
  std::string all;
  for (X509* certificate : certificates) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    // A certificate that does not encode is skipped, so the blob can hold fewer certificates than
    // were passed.
    if (length > 0) all.append(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
  }
  *size = all.size();
  // No companions, or none that encode, gives a null blob of size zero, which CompanionsOf reads
  // as an empty list.
  if (all.empty()) return nullptr;
  auto* copy = new std::uint8_t[all.size()];
  std::memcpy(copy, all.data(), all.size());
  return copy;
}

}  // namespace

win::PCCERT_CONTEXT NewCertificateContext(X509* certificate, const std::vector<X509*>& companions) {
  if (!certificate) return nullptr;
  // The empty braces zero every field, so any blob that fails to encode stays null with a size of
  // zero. The caller owns the one reference.
  auto* made = new HostCertificate{};
  made->tag = kTag;
  made->references = 1;
  made->der = Encode(i2d_X509, certificate, &made->context.cbCertEncoded);
  made->serial = SerialContent(certificate, &made->info.SerialNumber.cbData);
  made->issuer = Encode(i2d_X509_NAME, X509_get_issuer_name(certificate), &made->info.Issuer.cbData);
  made->subject = Encode(i2d_X509_NAME, X509_get_subject_name(certificate), &made->info.Subject.cbData);
  made->companions = EncodeAll(companions, &made->companions_size);
  // X509_get_version gives the zero-based version field (2 for a version 3 certificate), and it is
  // stored unchanged.
  made->info.dwVersion = static_cast<win::DWORD>(X509_get_version(certificate));
  made->info.SerialNumber.pbData = made->serial;
  made->info.Issuer.pbData = made->issuer;
  made->info.Subject.pbData = made->subject;
  made->context.dwCertEncodingType = win::X509_ASN_ENCODING | win::PKCS_7_ASN_ENCODING;
  made->context.pbCertEncoded = made->der;
  made->context.pCertInfo = &made->info;
  // This store value is what lets Ours recognize the context later.
  made->context.hCertStore = kOurStore;
  return &made->context;
}

win::PCCERT_CONTEXT DuplicateCertificateContext(win::PCCERT_CONTEXT context) {
  HostCertificate* certificate = Ours(context);
  if (!certificate) return nullptr;
  // Only the count changes and the same pointer comes back, so every holder shares one allocation.
  certificate->references.fetch_add(1);
  return context;
}

bool ReleaseCertificateContext(win::PCCERT_CONTEXT context) {
  HostCertificate* certificate = Ours(context);
  if (!certificate) return false;
  // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
  // reference. The tag and store are cleared before the memory is freed.
  if (certificate->references.fetch_sub(1) == 1) {
    certificate->tag = 0;
    certificate->context.hCertStore = nullptr;
    delete[] certificate->der;
    delete[] certificate->serial;
    delete[] certificate->issuer;
    delete[] certificate->subject;
    delete[] certificate->companions;
    delete certificate;
  }
  return true;
}

CertificateStackPtr CompanionsOf(win::PCCERT_CONTEXT context) {
  // The stack is made first, so a foreign context or one with no companions still yields an empty
  // stack. Only a failed allocation gives null.
  CertificateStackPtr companions(sk_X509_new_null());
  const HostCertificate* certificate = Ours(context);
  if (!certificate || !companions) return companions;
  const unsigned char* next = certificate->companions;
  const unsigned char* end = next + certificate->companions_size;
  while (next < end) {
    // d2i_X509 moves next past each certificate it decodes. Decoding stops at the first bytes that
    // do not form a certificate and keeps those already pushed.
    X509* one = d2i_X509(nullptr, &next, static_cast<long>(end - next));
    if (!one) break;
    sk_X509_push(companions.get(), one);
  }
  return companions;
}

X509Ptr CertificateOf(win::PCCERT_CONTEXT context) {
  // This works for any context with encoded bytes, ours or not, because it reads only the public
  // fields. Each call returns a fresh certificate that the caller owns.
  if (!context || !context->pbCertEncoded) return nullptr;
  const unsigned char* p = context->pbCertEncoded;
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(context->cbCertEncoded)));
}

}  // namespace winhost::trust
