// crypt32.so, certificate contexts and names: CertDuplicateCertificateContext,
// CertCompareCertificate, CertFreeCertificateContext, CertGetNameStringW.
#include <cstring>
#include <string>

#include "trust/certificate_context.h"
#include "trust/display_name.h"
#include "trust/export.h"
#include "win/errors.h"
#include "win/wintrust.h"

namespace {

using winhost::trust::X509Ptr;

bool SameBlob(const win::CRYPT_INTEGER_BLOB& a, const win::CRYPT_INTEGER_BLOB& b) {
  // Zero-length blobs compare equal without reading pbData, so a null pointer with size zero is
  // accepted.
  return a.cbData == b.cbData && (a.cbData == 0 || std::memcmp(a.pbData, b.pbData, a.cbData) == 0);
}

std::u16string NameOfType(X509* certificate, win::DWORD type, win::DWORD flags, void* type_parameter) {
  // The issuer flag switches every name type to the issuer's name instead of the subject's.
  const bool of_issuer = (flags & win::CERT_NAME_ISSUER_FLAG) != 0;
  switch (type) {
    case win::CERT_NAME_SIMPLE_DISPLAY_TYPE:
    // A friendly name is a property of a context in a store; contexts taken
    // from a signature never have one, so the simple display name stands.
    case win::CERT_NAME_FRIENDLY_DISPLAY_TYPE:
      return winhost::trust::DisplayName(certificate, of_issuer);
    case win::CERT_NAME_EMAIL_TYPE:
      return winhost::trust::EmailName(certificate, of_issuer);
    case win::CERT_NAME_ATTR_TYPE:
      // type_parameter is taken as a dotted OID string, and a null one gives an empty name.
      return winhost::trust::AttributeName(certificate, of_issuer, static_cast<const char*>(type_parameter));
    default:
      // An unsupported type yields an empty name, which CopyName returns as a lone terminator.
      return {};
  }
}

win::DWORD CopyName(const std::u16string& name, win::LPWSTR buffer, win::DWORD size) {
  // needed counts the terminator. With no buffer or a zero size, only that count is returned.
  // Otherwise the name is cut to fit: "abc" (needed 4) into a size of 2 copies "a", adds the
  // terminator and returns 2.
  const win::DWORD needed = static_cast<win::DWORD>(name.size() + 1);
  if (!buffer || size == 0) return needed;
  const win::DWORD copied = needed <= size ? needed - 1 : size - 1;
  std::memcpy(buffer, name.data(), copied * sizeof(char16_t));
  buffer[copied] = u'\0';
  return copied + 1;
}

}  // namespace

TRUST_EXPORT win::PCCERT_CONTEXT CertDuplicateCertificateContext(win::PCCERT_CONTEXT certificate) {
  return winhost::trust::DuplicateCertificateContext(certificate);
}

TRUST_EXPORT win::BOOL CertFreeCertificateContext(win::PCCERT_CONTEXT certificate) {
  if (certificate) winhost::trust::ReleaseCertificateContext(certificate);
  // TRUE is returned even for a null or foreign context, which is left alone.
  return win::TRUE;
}

/// Two certificates are the same when issuer and serial number agree.
TRUST_EXPORT win::BOOL CertCompareCertificate(win::DWORD encoding, win::PCERT_INFO first, win::PCERT_INFO second) {
  if (!first || !second) return win::FALSE;
  // The encoding argument is not consulted, and both blobs are compared byte for byte.
  return SameBlob(first->SerialNumber, second->SerialNumber) && SameBlob(first->Issuer, second->Issuer);
}

TRUST_EXPORT win::DWORD CertGetNameStringW(win::PCCERT_CONTEXT certificate, win::DWORD type, win::DWORD flags,
                                           void* type_parameter, win::LPWSTR name, win::DWORD size) {
  try {
    X509Ptr decoded = winhost::trust::CertificateOf(certificate);
    // A context that does not decode gives an empty name rather than an error.
    const std::u16string text = decoded ? NameOfType(decoded.get(), type, flags, type_parameter) : std::u16string();
    return CopyName(text, name, size);
  } catch (...) {
    // On any exception the caller still gets a terminated empty string, or 1 when it only asked
    // for the size.
    return CopyName(std::u16string(), name, size);
  }
}
