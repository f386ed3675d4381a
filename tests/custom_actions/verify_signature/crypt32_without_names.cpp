// A certificate library that lacks CertGetNameStringW: what a platform
// without one of the entry points the signature check needs looks like.
// Its functions are never reached; they only have to be there.
#include "win/wintrust.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT win::PCCERT_CONTEXT CertDuplicateCertificateContext(win::PCCERT_CONTEXT certificate) { return certificate; }
EXPORT win::BOOL CertCompareCertificate(win::DWORD, win::PCERT_INFO, win::PCERT_INFO) { return win::FALSE; }
EXPORT win::BOOL CertFreeCertificateContext(win::PCCERT_CONTEXT) { return win::TRUE; }
EXPORT win::BOOL CertGetCertificateChain(win::HCERTCHAINENGINE, win::PCCERT_CONTEXT, win::FILETIME*, win::HCERTSTORE,
                                         win::CERT_CHAIN_PARA*, win::DWORD, void*, win::PCCERT_CHAIN_CONTEXT*) {
  return win::FALSE;
}
EXPORT void CertFreeCertificateChain(win::PCCERT_CHAIN_CONTEXT) {}
EXPORT win::BOOL CertVerifyCertificateChainPolicy(win::LPCSTR, win::PCCERT_CHAIN_CONTEXT,
                                                  win::CERT_CHAIN_POLICY_PARA*, win::CERT_CHAIN_POLICY_STATUS*) {
  return win::FALSE;
}
