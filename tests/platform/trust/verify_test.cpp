// The trust service's verdicts on real files signed by osslsigncode under a
// test PKI made by openssl, through the service's entry points and through
// `winhost verify`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "tests/support/test_support.h"
#include "trust_fixtures.h"
#include "trust_service.h"

namespace {

using trust_fixtures::SampleFiles;
using trust_test::ExpectedLine;
using trust_test::VerifyThroughService;
using trust_test::VerifyThroughTool;

// The signer and countersigner names the service must report for samples made under the test PKI.
// Most rows of kVerdicts use them.
constexpr char kPublisher[] = "Tessaly Test Publisher";
constexpr char kAuthority[] = "Tessaly Test Timestamp Authority";

// One row per sample: its key in SampleFiles(), the status that both the service and the tool must
// give, and the expected names. The names are checked against the service only when status is 0.
// ExpectedLine always receives them, so rows with a failing status keep them empty.
struct VerdictCase {
  const char* sample;
  std::uint32_t status;
  const char* signer;         ///< expected when the status is 0
  const char* countersigner;  ///< expected when the status is 0
};

// An empty countersigner means no countersignature is expected. The expired_timestamped samples
// succeed with kAuthority as countersigner, while expired.msi, which has none, gets a nonzero
// status.
const VerdictCase kVerdicts[] = {
    {"signed.msi", 0, kPublisher, ""},
    {"rfc3161.msi", 0, kPublisher, kAuthority},
    {"legacy.msi", 0, kPublisher, kAuthority},
    {"extended.msi", 0, kPublisher, ""},
    {"sha1.msi", 0, kPublisher, ""},
    {"signed.exe", 0, kPublisher, ""},
    {"rfc3161.exe", 0, kPublisher, kAuthority},
    {"legacy.exe", 0, kPublisher, kAuthority},
    {"signed64.exe", 0, kPublisher, ""},
    {"no_usage.msi", 0, "Tessaly Plain Publisher", ""},
    // Two certificate entries: the first one decides.
    {"two_entries.exe", 0, kPublisher, ""},
    {"two_entries_stranger_first.exe", 0x800B0109, "", ""},
    {"expired_timestamped.msi", 0, "Tessaly Expired Publisher", kAuthority},
    {"expired_timestamped.exe", 0, "Tessaly Expired Publisher", kAuthority},
    {"unsigned.msi", 0x800B0100, "", ""},
    {"unsigned.exe", 0x800B0100, "", ""},
    {"stranger.msi", 0x800B0109, "", ""},
    {"partial_chain.msi", 0x800B010A, "", ""},
    {"expired.msi", 0x800B0101, "", ""},
    {"server_usage.msi", 0x800B0110, "", ""},
    {"text.txt", 0x800B0003, "", ""},
    {"empty.bin", 0x800B0003, "", ""},
};

/// Every test has its own machine, trusting the test PKI's root.
class TrustTest : public ::testing::Test {
 protected:
  // A fatal assertion here stops the test before its body when the samples could not be built.
  void SetUp() override {
    ASSERT_EQ(SampleFiles().error, "");
  }
  // machine_ is declared first, so the folder exists when root_ points WINHOST_ROOT at it. Members
  // are destroyed in reverse order, so both variables are restored before the folder goes.
  test_support::TempDir machine_;
  test_support::ScopedEnv root_{"WINHOST_ROOT", machine_.path()};
  // Trusting the PKI's root file by default; single tests override WINHOST_TRUST_ROOTS with their
  // own ScopedEnv.
  test_support::ScopedEnv trusted_{"WINHOST_TRUST_ROOTS", SampleFiles().pki->root.certificate};
};

class VerdictTest : public TrustTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, ServiceAndToolAgree) {
  const VerdictCase& expected = GetParam();
  // Samples that could not be produced on this host are skipped rather than failed, and the lookup
  // on the next line is never reached for them.
  if (!SampleFiles().files.count(expected.sample)) GTEST_SKIP() << expected.sample << " cannot be made here";
  const std::string path = SampleFiles()[expected.sample];

  const trust_test::Verification seen = VerifyThroughService(path);
  // On failure the status is printed in hex, so it can be compared with the table's literals.
  EXPECT_EQ(seen.status, expected.status) << std::hex << seen.status;
  if (expected.status == 0) {
    EXPECT_EQ(seen.signer, expected.signer);
    EXPECT_EQ(seen.countersigner, expected.countersigner);
  }

  const trust_test::ToolVerdict tool = VerifyThroughTool(path);
  EXPECT_EQ(tool.output, ExpectedLine(expected.status, expected.signer, expected.countersigner));
  // The tool exits 0 only for status 0, and 1 for any nonzero status.
  EXPECT_EQ(tool.exit_code, expected.status == 0 ? 0 : 1);
}

// Test names may hold only letters, digits and underscores, so "signed.msi" becomes "signed_msi".
// The cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Samples, VerdictTest, ::testing::ValuesIn(kVerdicts),
                         [](const ::testing::TestParamInfo<VerdictCase>& info) {
                           std::string name = info.param.sample;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// An absent path gets the same status as an unsigned file, and the service must leave last error
// 2. The tool prints the unsigned line and exits 1.
TEST_F(TrustTest, MissingFileIsUnsignedWithTheOpenErrorLeftBehind) {
  const trust_test::Verification seen = VerifyThroughService(machine_ / "absent.msi");
  EXPECT_EQ(seen.status, 0x800B0100u);
  EXPECT_EQ(seen.last_error, 2u);
  const trust_test::ToolVerdict tool = VerifyThroughTool(machine_ / "absent.msi");
  EXPECT_EQ(tool.output, ExpectedLine(0x800B0100, "", ""));
  EXPECT_EQ(tool.exit_code, 1);
}

TEST_F(TrustTest, FolderIsNotAFileToVerify) {
  EXPECT_EQ(VerifyThroughService(machine_.path()).status, 0x800B0100u);
}

// With the trust list emptied, signed.msi gets the status that partial_chain.msi has in the table.
// Once the root is written in DER form into the trust folder under WINHOST_ROOT, the same file
// verifies with 0 and no other step.
TEST_F(TrustTest, RootsComeFromTheMachineTrustFolderToo) {
  test_support::ScopedEnv no_roots("WINHOST_TRUST_ROOTS", "");
  EXPECT_EQ(VerifyThroughService(SampleFiles()["signed.msi"]).status, 0x800B010Au);

  // mkdir fails if the folder already exists, so this relies on each test getting a fresh
  // machine_.
  ASSERT_EQ(mkdir((machine_ / "trust").c_str(), 0700), 0);
  // DER, not PEM: the trust folder takes both.
  ASSERT_TRUE(trust_fixtures::RunTool({"openssl", "x509", "-in", SampleFiles().pki->root.certificate, "-outform",
                                       "DER", "-out", machine_ / "trust/root.cer"}));
  EXPECT_EQ(VerifyThroughService(SampleFiles()["signed.msi"]).status, 0u);
}

// Trusting only the stranger root reverses the verdicts: stranger.msi passes and signed.msi fails.
TEST_F(TrustTest, TrustedStrangerRootMakesItsPublisherTrusted) {
  test_support::ScopedEnv roots("WINHOST_TRUST_ROOTS", SampleFiles().pki->stranger_root.certificate);
  EXPECT_EQ(VerifyThroughService(SampleFiles()["stranger.msi"]).status, 0u);
  EXPECT_EQ(VerifyThroughService(SampleFiles()["signed.msi"]).status, 0x800B010Au);
  // Of a program signed by both, only the first entry counts.
  const trust_test::Verification stranger_first = VerifyThroughService(SampleFiles()["two_entries_stranger_first.exe"]);
  EXPECT_EQ(stranger_first.status, 0u);
  EXPECT_EQ(stranger_first.signer, "Stranger Publisher");
  EXPECT_EQ(VerifyThroughService(SampleFiles()["two_entries.exe"]).status, 0x800B010Au);
}

}  // namespace
