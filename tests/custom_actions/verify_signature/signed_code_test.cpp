// CSignedCode over the real trust libraries, and without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "custom_actions/signed_code.h"
#include "tests/support/test_support.h"
#include "trust_fixtures.h"
#include "trust_libraries.h"

namespace {

using custom_actions::CSignedCode;
using trust_fixtures::SampleFiles;

// Each byte is widened to one character unchanged, which is right only for ASCII paths such as the
// sample files'.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Each test gets its own machine root and trusts the sample PKI's root certificate. SetUp fails
// the test when the sample files could not be made.
class SignedCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SampleFiles().error, ""); }
  std::u16string Sample(const char* name) { return Wide(SampleFiles()[name]); }
  test_support::TempDir machine_;
  test_support::ScopedEnv root_{"WINHOST_ROOT", machine_.path()};
  test_support::ScopedEnv trusted_{"WINHOST_TRUST_ROOTS", SampleFiles().pki->root.certificate};
};

// legacy.msi verifies with 0 and hands out both certificates, which the test must free.
// GetDisplayName replaces the earlier "old".
TEST_F(SignedCodeTest, HandsOutSignerAndCountersigner) {
  CSignedCode code;
  ASSERT_TRUE(code.IsLoaded());
  win::PCCERT_CONTEXT signer = nullptr, countersigner = nullptr;
  EXPECT_EQ(code.Verify(Sample("legacy.msi").c_str(), nullptr, &signer, &countersigner), 0);
  std::u16string name = u"old";
  EXPECT_TRUE(code.GetDisplayName(signer, &name));
  EXPECT_EQ(name, u"Tessaly Test Publisher");
  EXPECT_TRUE(code.GetDisplayName(countersigner, &name));
  EXPECT_EQ(name, u"Tessaly Test Timestamp Authority");
  code.FreeCertificate(signer);
  code.FreeCertificate(countersigner);
}

// The countersigner is preset to a non-null dummy (the object's address) to show that Verify
// clears it when no signer is asked for. Passing no output pointers at all still verifies with 0.
TEST_F(SignedCodeTest, CountersignerIsFoundOnlyWithTheSigner) {
  CSignedCode code;
  win::PCCERT_CONTEXT countersigner = reinterpret_cast<win::PCCERT_CONTEXT>(&code);
  EXPECT_EQ(code.Verify(Sample("rfc3161.exe").c_str(), nullptr, nullptr, &countersigner), 0);
  EXPECT_EQ(countersigner, nullptr);
  EXPECT_EQ(code.Verify(Sample("rfc3161.exe").c_str(), nullptr, nullptr, nullptr), 0);
}

struct FailureCase {
  const char* sample;
  win::HRESULT status;
};

// Both outputs are preset to a dummy, and each failure must return its own trust status and reset
// both to nullptr.
TEST_F(SignedCodeTest, FailedVerificationHandsOutNoCertificate) {
  const FailureCase cases[] = {{"unsigned.msi", static_cast<win::HRESULT>(0x800B0100)},
                               {"stranger.msi", static_cast<win::HRESULT>(0x800B0109)},
                               {"expired.msi", static_cast<win::HRESULT>(0x800B0101)},
                               {"text.txt", static_cast<win::HRESULT>(0x800B0003)}};
  CSignedCode code;
  for (const FailureCase& c : cases) {
    win::PCCERT_CONTEXT signer = reinterpret_cast<win::PCCERT_CONTEXT>(&code);
    win::PCCERT_CONTEXT countersigner = signer;
    EXPECT_EQ(code.Verify(Sample(c.sample).c_str(), nullptr, &signer, &countersigner), c.status) << c.sample;
    EXPECT_EQ(signer, nullptr);
    EXPECT_EQ(countersigner, nullptr);
  }
}

// A null certificate gives false and empties the name, and FreeCertificate accepts null.
TEST_F(SignedCodeTest, DisplayNameOfNoCertificateIsEmpty) {
  CSignedCode code;
  std::u16string name = u"old";
  EXPECT_FALSE(code.GetDisplayName(nullptr, &name));
  EXPECT_EQ(name, u"");
  code.FreeCertificate(nullptr);
}

// ---- Without the trust libraries: run in a child process whose libwinhost.so
// lives in a folder without crypt32, or with an incomplete one.

constexpr char kChildVariable[] = "TESSALY_SIGNED_CODE_CHILD";

// This runs only as the child that the next test starts with the variable set. Without the trust
// libraries, Verify gives E_FAIL and resets the signer, and GetDisplayName fails even for a
// non-null pointer.
TEST(SignedCodeUnloadedChild, NothingIsHeldAndNothingVerifies) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs as a child of SignedCodeUnloaded";
  CSignedCode code;
  EXPECT_FALSE(code.IsLoaded());
  win::PCCERT_CONTEXT signer = reinterpret_cast<win::PCCERT_CONTEXT>(&code);
  EXPECT_EQ(code.Verify(u"/nonexistent.msi", nullptr, &signer, nullptr), win::E_FAIL);
  EXPECT_EQ(signer, nullptr);
  std::u16string name = u"old";
  EXPECT_FALSE(code.GetDisplayName(reinterpret_cast<win::PCCERT_CONTEXT>(&code), &name));
  EXPECT_EQ(name, u"");
}

// The test binary reruns itself, filtered to the child test, once with no crypt32 and once with
// the one lacking CertGetNameStringW. The child must pass exactly one test and skip none, so a
// skipped child cannot pass unseen.
TEST(SignedCodeUnloaded, MissingOrIncompleteCrypt32LeavesNeitherLibraryHeld) {
  char self[4096] = {};
  // readlink does not add a terminator, so one byte is held back for the zero left by the
  // initializer.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (const auto crypt32 : {verify_tests::Crypt32::kMissing, verify_tests::Crypt32::kWithoutNames}) {
    test_support::TempDir libraries;
    test_support::TempDir machine;
    const test_support::ProcessResult child = test_support::Run(
        {self, "--gtest_filter=SignedCodeUnloadedChild.*"},
        {verify_tests::LibraryFolderWith(libraries, crypt32), std::string(kChildVariable) + "=1",
         "WINHOST_ROOT=" + machine.path()});
    EXPECT_EQ(child.exit_code, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("SKIPPED"), std::string::npos) << child.output;
  }
}

}  // namespace
