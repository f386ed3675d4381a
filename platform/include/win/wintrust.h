// Trust verification and certificate services (the platform's wintrust and
// crypt32 libraries).  The system's code loads both libraries at run time and
// reaches every operation through GetProcAddress, so this header declares
// the data the operations exchange and the types of their entry points.
#pragma once

#include "win/msi.h"
#include "win/types.h"

// The platform's libraries use the stdcall convention on 32-bit Windows.
#if defined(_WIN32) && defined(__i386__)
#define TRUST_API __stdcall
#else
#define TRUST_API
#endif

namespace win {

// ---- Results ---------------------------------------------------------------

constexpr HRESULT TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<HRESULT>(0x800B0003);
constexpr HRESULT TRUST_E_PROVIDER_UNKNOWN = static_cast<HRESULT>(0x800B0001);
constexpr HRESULT TRUST_E_ACTION_UNKNOWN = static_cast<HRESULT>(0x800B0002);
constexpr HRESULT TRUST_E_NOSIGNATURE = static_cast<HRESULT>(0x800B0100);
constexpr HRESULT CERT_E_EXPIRED = static_cast<HRESULT>(0x800B0101);
constexpr HRESULT CERT_E_VALIDITYPERIODNESTING = static_cast<HRESULT>(0x800B0102);
constexpr HRESULT CERT_E_ROLE = static_cast<HRESULT>(0x800B0103);
constexpr HRESULT CERT_E_UNTRUSTEDROOT = static_cast<HRESULT>(0x800B0109);
constexpr HRESULT CERT_E_CHAINING = static_cast<HRESULT>(0x800B010A);
constexpr HRESULT CERT_E_WRONG_USAGE = static_cast<HRESULT>(0x800B0110);
constexpr HRESULT TRUST_E_NO_SIGNER_CERT = static_cast<HRESULT>(0x80096002);
constexpr HRESULT TRUST_E_CERT_SIGNATURE = static_cast<HRESULT>(0x80096004);
constexpr HRESULT TRUST_E_TIME_STAMP = static_cast<HRESULT>(0x80096005);
constexpr HRESULT TRUST_E_BAD_DIGEST = static_cast<HRESULT>(0x80096010);
constexpr HRESULT TRUST_E_BASIC_CONSTRAINTS = static_cast<HRESULT>(0x80096019);
constexpr HRESULT CRYPT_E_UNKNOWN_ALGO = static_cast<HRESULT>(0x80091002);
constexpr HRESULT CRYPT_E_BAD_MSG = static_cast<HRESULT>(0x8009200D);
constexpr HRESULT CRYPT_E_FILE_ERROR = static_cast<HRESULT>(0x80092003);
constexpr HRESULT NTE_BAD_SIGNATURE = static_cast<HRESULT>(0x80090006);
constexpr HRESULT CERT_E_CRITICAL = static_cast<HRESULT>(0x800B0105);
constexpr HRESULT CRYPT_E_ASN1_BADTAG = static_cast<HRESULT>(0x8009310B);

// ---- Certificates (crypt32) -------------------------------------------------

constexpr DWORD X509_ASN_ENCODING = 0x1;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x10000;

struct CRYPT_INTEGER_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;

/// The parts of a decoded certificate that CertCompareCertificate looks at.
struct CERT_INFO {
  DWORD dwVersion;
  CRYPT_INTEGER_BLOB SerialNumber;  ///< DER content octets of the serial
  CERT_NAME_BLOB Issuer;            ///< DER of the issuer name
  CERT_NAME_BLOB Subject;           ///< DER of the subject name
};
using PCERT_INFO = CERT_INFO*;

/// One certificate.  Contexts are reference counted: every context handed out
/// is released once with CertFreeCertificateContext.
struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;  ///< the certificate's DER
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  void* hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;
using HCERTSTORE = void*;
using HCERTCHAINENGINE = void*;

constexpr DWORD CERT_NAME_EMAIL_TYPE = 1;
constexpr DWORD CERT_NAME_RDN_TYPE = 2;
constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr DWORD CERT_NAME_FRIENDLY_DISPLAY_TYPE = 5;
constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// Chain trust status bits.
constexpr DWORD CERT_TRUST_NO_ERROR = 0x0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;

struct CERT_TRUST_STATUS {
  DWORD dwErrorStatus;
  DWORD dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
  DWORD cbSize;
  PCCERT_CONTEXT pCertContext;
  CERT_TRUST_STATUS TrustStatus;
};

struct CERT_SIMPLE_CHAIN {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
  DWORD cElement;
  CERT_CHAIN_ELEMENT** rgpElement;  ///< from the certificate up to the root
};

struct CERT_CHAIN_CONTEXT {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
  DWORD cChain;
  CERT_SIMPLE_CHAIN** rgpChain;
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct CERT_USAGE_MATCH {
  DWORD dwType;  ///< 0: every listed usage is required
  DWORD cUsageIdentifier;
  LPCSTR* rgpszUsageIdentifier;
};

struct CERT_CHAIN_PARA {
  DWORD cbSize;
  CERT_USAGE_MATCH RequestedUsage;
};

/// Policy identifiers travel as small integers in the pointer, as on Windows.
inline LPCSTR const CERT_CHAIN_POLICY_BASE = reinterpret_cast<LPCSTR>(1);
inline LPCSTR const CERT_CHAIN_POLICY_AUTHENTICODE = reinterpret_cast<LPCSTR>(2);

struct CERT_CHAIN_POLICY_PARA {
  DWORD cbSize;
  DWORD dwFlags;
  void* pvExtraPolicyPara;
};

struct CERT_CHAIN_POLICY_STATUS {
  DWORD cbSize;
  DWORD dwError;  ///< 0 or the HRESULT of the first failing rule
  LONG lChainIndex;
  LONG lElementIndex;
  void* pvExtraPolicyStatus;
};

// ---- Verification (wintrust) ------------------------------------------------

/// {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}: Authenticode with the generic
/// verification policy.
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

constexpr DWORD WTD_UI_ALL = 1;
constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_UI_NOBAD = 3;
constexpr DWORD WTD_UI_NOGOOD = 4;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_REVOKE_WHOLECHAIN = 1;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_STATEACTION_IGNORE = 0;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;

struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;
  const GUID* pgKnownSubject;
};

/// The trust data of one verification, in the form without signature
/// settings (48 bytes on 32-bit Windows).
struct WINTRUST_DATA {
  DWORD cbStruct;
  void* pPolicyCallbackData;
  void* pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  WINTRUST_FILE_INFO* pFile;  ///< the member of the union that WTD_CHOICE_FILE selects
  DWORD dwStateAction;
  HANDLE hWVTStateData;  ///< kept by a verify with WTD_STATEACTION_VERIFY until the close
  LPWSTR pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(WINTRUST_DATA) == 48);
static_assert(sizeof(WINTRUST_FILE_INFO) == 16);
#endif

constexpr DWORD SGNR_TYPE_TIMESTAMP = 0x10;

/// One certificate of a signer's chain; index 0 is the signer's own.
struct CRYPT_PROVIDER_CERT {
  DWORD cbStruct;
  PCCERT_CONTEXT pCert;
  BOOL fCommercial;
  BOOL fTrustedRoot;
  BOOL fSelfSigned;
  DWORD dwError;
};

/// A signer (or a countersigner: the signer of a timestamp).
struct CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;  ///< the time the chain was judged at
  DWORD csCertChain;
  CRYPT_PROVIDER_CERT* pasCertChain;
  DWORD dwSignerType;
  DWORD dwError;
  DWORD csCounterSigners;
  CRYPT_PROVIDER_SGNR* pasCounterSigners;
};

/// What a verification found, reachable from its state data.
struct CRYPT_PROVIDER_DATA {
  DWORD cbStruct;
  DWORD dwFinalError;
  DWORD csSigners;
  CRYPT_PROVIDER_SGNR* pasSigners;
};

// ---- Entry points, resolved by name ----------------------------------------

// wintrust: "WinVerifyTrust", "WTHelperProvDataFromStateData",
// "WTHelperGetProvSignerFromChain", "WTHelperGetProvCertFromChain".
using WinVerifyTrustFn = LONG(TRUST_API*)(HWND window, GUID* action, void* trust_data);
using WTHelperProvDataFromStateDataFn = CRYPT_PROVIDER_DATA*(TRUST_API*)(HANDLE state_data);
using WTHelperGetProvSignerFromChainFn = CRYPT_PROVIDER_SGNR*(TRUST_API*)(CRYPT_PROVIDER_DATA* provider,
                                                                           DWORD signer_index, BOOL counter_signer,
                                                                           DWORD counter_signer_index);
using WTHelperGetProvCertFromChainFn = CRYPT_PROVIDER_CERT*(TRUST_API*)(CRYPT_PROVIDER_SGNR* signer,
                                                                         DWORD cert_index);

// crypt32: "CertDuplicateCertificateContext", "CertCompareCertificate",
// "CertFreeCertificateContext", "CertGetCertificateChain",
// "CertFreeCertificateChain", "CertVerifyCertificateChainPolicy",
// "CertGetNameStringW".
using CertDuplicateCertificateContextFn = PCCERT_CONTEXT(TRUST_API*)(PCCERT_CONTEXT certificate);
using CertCompareCertificateFn = BOOL(TRUST_API*)(DWORD encoding, PCERT_INFO first, PCERT_INFO second);
using CertFreeCertificateContextFn = BOOL(TRUST_API*)(PCCERT_CONTEXT certificate);
using CertGetCertificateChainFn = BOOL(TRUST_API*)(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate,
                                                   FILETIME* time, HCERTSTORE additional_store,
                                                   CERT_CHAIN_PARA* chain_para, DWORD flags, void* reserved,
                                                   PCCERT_CHAIN_CONTEXT* chain);
using CertFreeCertificateChainFn = void(TRUST_API*)(PCCERT_CHAIN_CONTEXT chain);
using CertVerifyCertificateChainPolicyFn = BOOL(TRUST_API*)(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain,
                                                            CERT_CHAIN_POLICY_PARA* policy_para,
                                                            CERT_CHAIN_POLICY_STATUS* policy_status);
/// Returns the characters written or needed, including the terminator; 1
/// (an empty text) when the certificate has no such name.
using CertGetNameStringWFn = DWORD(TRUST_API*)(PCCERT_CONTEXT certificate, DWORD type, DWORD flags,
                                               void* type_para, LPWSTR name, DWORD size);

}  // namespace win
