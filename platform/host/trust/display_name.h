// The names the certificate services give a certificate.
#pragma once

#include <string>

#include "trust/openssl_holders.h"

namespace winhost::trust {

/// The simple display name of a certificate's subject (or issuer): its first
/// common name, else organizational unit, else organization, else e-mail
/// address; else the first e-mail address among its alternative names; else
/// its first name attribute of any kind; else empty.
std::u16string DisplayName(X509* certificate, bool of_issuer);

/// The first e-mail address of the subject (or issuer); empty when none.
std::u16string EmailName(X509* certificate, bool of_issuer);

/// The first value of the attribute with the dotted OID; empty when none.
std::u16string AttributeName(X509* certificate, bool of_issuer, const char* dotted_oid);

}  // namespace winhost::trust
