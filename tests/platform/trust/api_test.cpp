// The trust service's entry points as a program uses them: arguments it
// refuses, the state a verification keeps, the signer records, certificate
// contexts and their names, and the chain functions.
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "trust_fixtures.h"
#include "win/kernel.h"
#include "win/wintrust.h"

namespace {

using trust_fixtures::SampleFiles;

template <typename Fn>
Fn Resolve(win::HMODULE library, const char* name) {
  auto address = reinterpret_cast<Fn>(win::GetProcAddress(library, name));
  EXPECT_NE(address, nullptr) << name;
  return address;
}

class TrustApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SampleFiles().error, "");
    ASSERT_NE(wintrust_, nullptr);
    ASSERT_NE(crypt32_, nullptr);
  }
  void TearDown() override {
    win::FreeLibrary(crypt32_);
    win::FreeLibrary(wintrust_);
  }

  /// Verifies with kept state; the caller closes it.
  win::LONG Verify(const std::string& sample, win::WINTRUST_DATA* data, win::DWORD state_action) {
    path_ = common::FromUtf8(SampleFiles()[sample]);
    file_ = {sizeof file_, path_.c_str(), nullptr, nullptr};
    *data = {};
    data->cbStruct = sizeof *data;
    data->dwUIChoice = win::WTD_UI_NONE;
    data->dwUnionChoice = win::WTD_CHOICE_FILE;
    data->pFile = &file_;
    data->dwStateAction = state_action;
    return verify_(nullptr, &action_, data);
  }
  void Close(win::WINTRUST_DATA* data) {
    data->dwStateAction = win::WTD_STATEACTION_CLOSE;
    EXPECT_EQ(verify_(static_cast<win::HWND>(win::INVALID_HANDLE_VALUE), &action_, data), 0);
  }
  std::u16string Name(win::PCCERT_CONTEXT certificate, win::DWORD type = win::CERT_NAME_FRIENDLY_DISPLAY_TYPE,
                      win::DWORD flags = 0, void* parameter = nullptr) {
    const win::DWORD size = name_(certificate, type, flags, parameter, nullptr, 0);
    std::u16string text(size, u'\0');
    EXPECT_EQ(name_(certificate, type, flags, parameter, text.data(), size), size);
    text.resize(size - 1);
    return text;
  }
  win::CRYPT_PROVIDER_SGNR* Signer(const win::WINTRUST_DATA& data, bool countersigner) {
    return signer_(provider_(data.hWVTStateData), 0, countersigner, 0);
  }

  test_support::TempDir machine_;
  test_support::ScopedEnv root_{"WINHOST_ROOT", machine_.path()};
  test_support::ScopedEnv trusted_{"WINHOST_TRUST_ROOTS", SampleFiles().pki->root.certificate};
  win::HMODULE wintrust_ = win::LoadLibraryW(u"wintrust.dll");
  win::HMODULE crypt32_ = win::LoadLibraryW(u"crypt32.dll");
  win::WinVerifyTrustFn verify_ = Resolve<win::WinVerifyTrustFn>(wintrust_, "WinVerifyTrust");
  win::WTHelperProvDataFromStateDataFn provider_ =
      Resolve<win::WTHelperProvDataFromStateDataFn>(wintrust_, "WTHelperProvDataFromStateData");
  win::WTHelperGetProvSignerFromChainFn signer_ =
      Resolve<win::WTHelperGetProvSignerFromChainFn>(wintrust_, "WTHelperGetProvSignerFromChain");
  win::WTHelperGetProvCertFromChainFn cert_ =
      Resolve<win::WTHelperGetProvCertFromChainFn>(wintrust_, "WTHelperGetProvCertFromChain");
  win::CertGetNameStringWFn name_ = Resolve<win::CertGetNameStringWFn>(crypt32_, "CertGetNameStringW");
  win::CertDuplicateCertificateContextFn duplicate_ =
      Resolve<win::CertDuplicateCertificateContextFn>(crypt32_, "CertDuplicateCertificateContext");
  win::CertFreeCertificateContextFn free_ =
      Resolve<win::CertFreeCertificateContextFn>(crypt32_, "CertFreeCertificateContext");
  win::CertCompareCertificateFn compare_ = Resolve<win::CertCompareCertificateFn>(crypt32_, "CertCompareCertificate");
  win::GUID action_ = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  std::u16string path_;
  win::WINTRUST_FILE_INFO file_{};
};

TEST_F(TrustApiTest, RefusesWhatItCannotVerify) {
  win::WINTRUST_DATA data{};
  win::GUID other = action_;
  other.Data1 ^= 1;
  EXPECT_EQ(Verify("signed.msi", &data, win::WTD_STATEACTION_IGNORE), 0);
  EXPECT_EQ(verify_(nullptr, &other, &data), win::TRUST_E_ACTION_UNKNOWN);
  EXPECT_EQ(verify_(nullptr, nullptr, &data), win::TRUST_E_ACTION_UNKNOWN);
  EXPECT_EQ(verify_(nullptr, &action_, nullptr), win::E_INVALIDARG);
  data.cbStruct = 12;
  EXPECT_EQ(verify_(nullptr, &action_, &data), win::E_INVALIDARG);
  data.cbStruct = sizeof data;
  data.dwUnionChoice = 2;
  EXPECT_EQ(verify_(nullptr, &action_, &data), win::E_INVALIDARG);
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = nullptr;
  EXPECT_EQ(verify_(nullptr, &action_, &data), win::E_INVALIDARG);
}

TEST_F(TrustApiTest, StateIsKeptOnlyWhenAskedAndGoneAfterClose) {
  win::WINTRUST_DATA data{};
  EXPECT_EQ(Verify("rfc3161.msi", &data, win::WTD_STATEACTION_IGNORE), 0);
  EXPECT_EQ(data.hWVTStateData, nullptr);
  EXPECT_EQ(provider_(nullptr), nullptr);

  EXPECT_EQ(Verify("rfc3161.msi", &data, win::WTD_STATEACTION_VERIFY), 0);
  const win::HANDLE state = data.hWVTStateData;
  ASSERT_NE(provider_(state), nullptr);
  Close(&data);
  EXPECT_EQ(data.hWVTStateData, nullptr);
  EXPECT_EQ(provider_(state), nullptr);  // a stale handle finds nothing
  data.hWVTStateData = &data;            // nor does a foreign one
  Close(&data);
}

TEST_F(TrustApiTest, SignerRecordsHoldTheChainsAndTheirTimes) {
  win::WINTRUST_DATA data{};
  ASSERT_EQ(Verify("expired_timestamped.msi", &data, win::WTD_STATEACTION_VERIFY), 0);
  win::CRYPT_PROVIDER_SGNR* signer = Signer(data, false);
  win::CRYPT_PROVIDER_SGNR* countersigner = Signer(data, true);
  ASSERT_NE(signer, nullptr);
  ASSERT_NE(countersigner, nullptr);
  EXPECT_EQ(signer->csCertChain, 3u);  // publisher, signing CA, root
  EXPECT_TRUE(signer->pasCertChain[2].fTrustedRoot);
  EXPECT_EQ(Name(cert_(signer, 1)->pCert), u"Tessaly Test Signing CA");
  EXPECT_EQ(Name(cert_(signer, 2)->pCert), u"Tessaly Test Root");
  EXPECT_EQ(cert_(signer, 3), nullptr);
  EXPECT_EQ(countersigner->dwSignerType, win::SGNR_TYPE_TIMESTAMP);
  // Judged at the timestamp, 2020-07-01 00:00:00 UTC.
  const std::uint64_t as_of = std::uint64_t{signer->sftVerifyAsOf.dwHighDateTime} << 32 | signer->sftVerifyAsOf.dwLowDateTime;
  EXPECT_EQ(as_of, (1593561600ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(signer_(provider_(data.hWVTStateData), 1, false, 0), nullptr);
  EXPECT_EQ(signer_(provider_(data.hWVTStateData), 0, true, 1), nullptr);
  EXPECT_EQ(signer_(nullptr, 0, false, 0), nullptr);
  EXPECT_EQ(cert_(nullptr, 0), nullptr);
  Close(&data);

  ASSERT_EQ(Verify("signed.exe", &data, win::WTD_STATEACTION_VERIFY), 0);
  EXPECT_EQ(Signer(data, true), nullptr);  // no timestamp, no countersigner
  Close(&data);
}

TEST_F(TrustApiTest, CertificateContextsOutliveTheStateTheyCameFrom) {
  win::WINTRUST_DATA data{};
  ASSERT_EQ(Verify("legacy.exe", &data, win::WTD_STATEACTION_VERIFY), 0);
  win::PCCERT_CONTEXT signer = duplicate_(cert_(Signer(data, false), 0)->pCert);
  win::PCCERT_CONTEXT countersigner = duplicate_(cert_(Signer(data, true), 0)->pCert);
  Close(&data);
  ASSERT_NE(signer, nullptr);
  EXPECT_EQ(Name(signer), u"Tessaly Test Publisher");
  EXPECT_EQ(Name(countersigner), u"Tessaly Test Timestamp Authority");
  EXPECT_TRUE(compare_(win::X509_ASN_ENCODING, signer->pCertInfo, signer->pCertInfo));
  EXPECT_FALSE(compare_(win::X509_ASN_ENCODING, signer->pCertInfo, countersigner->pCertInfo));
  EXPECT_EQ(duplicate_(reinterpret_cast<win::PCCERT_CONTEXT>(&data)), nullptr);  // not a context of ours
  EXPECT_TRUE(free_(signer));
  EXPECT_TRUE(free_(countersigner));
  EXPECT_TRUE(free_(nullptr));
}

TEST_F(TrustApiTest, NamesFollowTheSizeProtocolAndTheirKinds) {
  win::WINTRUST_DATA data{};
  ASSERT_EQ(Verify("signed.msi", &data, win::WTD_STATEACTION_VERIFY), 0);
  win::PCCERT_CONTEXT signer = cert_(Signer(data, false), 0)->pCert;
  EXPECT_EQ(name_(signer, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 23u);
  char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(name_(signer, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, small, 5), 5u);
  EXPECT_EQ(std::u16string(small), u"Tess");
  EXPECT_EQ(Name(signer, win::CERT_NAME_SIMPLE_DISPLAY_TYPE), u"Tessaly Test Publisher");
  EXPECT_EQ(Name(signer, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, win::CERT_NAME_ISSUER_FLAG), u"Tessaly Test Signing CA");
  char organization[] = "2.5.4.10";
  EXPECT_EQ(Name(signer, win::CERT_NAME_ATTR_TYPE, 0, organization), u"Tessaly Publisher GmbH");
  EXPECT_EQ(Name(signer, win::CERT_NAME_EMAIL_TYPE), u"");
  EXPECT_EQ(name_(nullptr, win::CERT_NAME_FRIENDLY_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 1u);
  Close(&data);
}

struct ChainCase {
  const char* sample;
  std::uint64_t unix_time;  ///< 0: now
  std::uint32_t policy_error;
};

TEST_F(TrustApiTest, ChainsAreJudgedAtTheTimeAsked) {
  auto get_chain = Resolve<win::CertGetCertificateChainFn>(crypt32_, "CertGetCertificateChain");
  auto free_chain = Resolve<win::CertFreeCertificateChainFn>(crypt32_, "CertFreeCertificateChain");
  auto policy = Resolve<win::CertVerifyCertificateChainPolicyFn>(crypt32_, "CertVerifyCertificateChainPolicy");
  const ChainCase cases[] = {
      {"signed.msi", 0, 0},
      {"signed.msi", 2524608000, 0x800B0101},            // 2050, after every certificate ended
      {"expired_timestamped.msi", 0, 0x800B0101},         // the timestamp does not count here
      {"expired_timestamped.msi", 1593561600, 0},
  };
  for (const ChainCase& c : cases) {
    win::WINTRUST_DATA data{};
    Verify(c.sample, &data, win::WTD_STATEACTION_VERIFY);
    win::PCCERT_CONTEXT leaf = cert_(Signer(data, false), 0)->pCert;
    const std::uint64_t ticks = (c.unix_time + 11644473600ull) * 10000000ull;
    win::FILETIME when{static_cast<win::DWORD>(ticks), static_cast<win::DWORD>(ticks >> 32)};
    win::LPCSTR code_signing[] = {"1.3.6.1.5.5.7.3.3"};
    win::CERT_CHAIN_PARA parameters{sizeof parameters, {0, 1, code_signing}};
    win::PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(get_chain(nullptr, leaf, c.unix_time ? &when : nullptr, nullptr, &parameters, 0, nullptr, &chain));
    EXPECT_EQ(chain->cChain, 1u);
    EXPECT_EQ(chain->rgpChain[0]->cElement, 3u);
    win::CERT_CHAIN_POLICY_STATUS status{sizeof status, 0xFFFFFFFF, 0, 0, nullptr};
    win::CERT_CHAIN_POLICY_PARA policy_parameters{sizeof policy_parameters, 0, nullptr};
    EXPECT_TRUE(policy(win::CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy_parameters, &status));
    EXPECT_EQ(status.dwError, c.policy_error) << c.sample << " at " << c.unix_time;
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus != 0, c.policy_error != 0);
    free_chain(chain);
    Close(&data);
  }
}

}  // namespace
