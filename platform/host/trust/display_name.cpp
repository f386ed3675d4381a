// DisplayName and friends.  Values are decoded to UTF-16 without quoting; a
// T61String is read as UTF-8 when it is valid UTF-8, as the platform does.
#include "trust/display_name.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "common/text.h"

namespace winhost::trust {

namespace {

// DisplayName tries the name's attributes in the order of this list.
constexpr int kDisplayAttributes[] = {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                                      NID_pkcs9_emailAddress};

bool IsUtf8(const unsigned char* data, int size) {
  for (int i = 0; i < size;) {
    const unsigned char lead = data[i];
    // extra is the number of continuation bytes the lead byte announces. A continuation byte or an
    // invalid byte in lead position gives -1.
    const int extra = lead < 0x80                ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // This rejects a sequence cut off by the end: a lead byte of 0xC3 as the last byte gives i + 1
    // == size. Empty input counts as valid.
    if (extra < 0 || i + extra >= size) return false;
    for (int k = 1; k <= extra; ++k)
      if ((data[i + k] & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

std::u16string TextOf(const ASN1_STRING* value) {
  if (!value) return {};
  // Only a T61String that passes the check is taken directly as UTF-8. Every other string,
  // including a T61String that fails, goes through ASN1_STRING_to_UTF8.
  if (ASN1_STRING_type(value) == V_ASN1_T61STRING && IsUtf8(value->data, value->length))
    return common::FromUtf8(std::string(reinterpret_cast<const char*>(value->data), value->length));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  // A failed conversion gives an empty string, which callers treat as no value.
  if (length < 0) return {};
  std::u16string text = common::FromUtf8(std::string(reinterpret_cast<const char*>(utf8), length));
  OPENSSL_free(utf8);
  return text;
}

X509_NAME* NameOf(X509* certificate, bool of_issuer) {
  return of_issuer ? X509_get_issuer_name(certificate) : X509_get_subject_name(certificate);
}

std::u16string FirstOf(X509_NAME* name, int nid) {
  // A start of -1 searches from the first entry, so only the first matching attribute is used.
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  return TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

std::u16string FirstAlternativeEmail(X509* certificate, bool of_issuer) {
  const int nid = of_issuer ? NID_issuer_alt_name : NID_subject_alt_name;
  GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, nid, nullptr, nullptr));
  std::u16string found;
  // The loop stops at the first e-mail entry with non-empty text and skips other kinds of
  // alternative name. Without the extension, names is null and found stays empty.
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && found.empty(); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type == GEN_EMAIL) found = TextOf(name->d.rfc822Name);
  }
  GENERAL_NAMES_free(names);
  return found;
}

}  // namespace

std::u16string DisplayName(X509* certificate, bool of_issuer) {
  if (!certificate) return {};
  X509_NAME* name = NameOf(certificate, of_issuer);
  for (int nid : kDisplayAttributes) {
    std::u16string text = FirstOf(name, nid);
    if (!text.empty()) return text;
  }
  std::u16string email = FirstAlternativeEmail(certificate, of_issuer);
  if (!email.empty()) return email;
  // As a last resort, this uses whatever attribute comes first in the name, of any type.
  if (X509_NAME_entry_count(name) > 0) return TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
  return {};
}

std::u16string EmailName(X509* certificate, bool of_issuer) {
  if (!certificate) return {};
  std::u16string email = FirstAlternativeEmail(certificate, of_issuer);
  // The alternative names are searched first. The emailAddress attribute is used only when they
  // hold no e-mail address.
  return email.empty() ? FirstOf(NameOf(certificate, of_issuer), NID_pkcs9_emailAddress) : email;
}

std::u16string AttributeName(X509* certificate, bool of_issuer, const char* dotted_oid) {
  if (!certificate || !dotted_oid) return {};
  // With the second argument set to 1, only the numeric dotted form is accepted. A string that
  // does not parse gives no object and so an empty result.
  ASN1_OBJECT* wanted = OBJ_txt2obj(dotted_oid, 1);
  X509_NAME* name = NameOf(certificate, of_issuer);
  const int index = wanted ? X509_NAME_get_index_by_OBJ(name, wanted, -1) : -1;
  ASN1_OBJECT_free(wanted);
  if (index < 0) return {};
  return TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

}  // namespace winhost::trust
