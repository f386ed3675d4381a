// _VerifySignature@4 in real installer sessions (winhost install of a
// package whose custom actions call the real MsiDownload2.so), on files
// signed by osslsigncode under a test PKI.
#include <gtest/gtest.h>

#include "tests/custom_actions/session/action_package.h"
#include "tests/support/test_support.h"
#include "trust_fixtures.h"
#include "trust_libraries.h"

namespace {

using action_tests::InstallResult;
using action_tests::Machine;
using action_tests::Package;
using trust_fixtures::SampleFiles;

constexpr char kPublisher[] = "Tessaly Test Publisher";
constexpr char kAuthority[] = "Tessaly Test Timestamp Authority";
// Both templates carry one %s that WithPath fills with the file's path before the log is searched.
constexpr char kNotCountersigned[] = "VerifySignature: Verify %s - signed but not countersigned";
constexpr char kVerified[] = "VerifySignature: Verified %s";

/// How many log lines are exactly `text` (the information lines of the action).
std::size_t LinesEqualTo(const InstallResult& result, const std::string& text) {
  std::size_t count = 0;
  // LinesWith matches lines that merely contain `text`, and adding the comparison counts only
  // exact lines. So "Issuer " with an empty issuer does not count "Issuer Tessaly Test Timestamp
  // Authority".
  for (const std::string& line : result.LinesWith(text)) count += line == text;
  return count;
}

std::string WithPath(const char* line, const std::string& path) {
  std::string text = line;
  // Replaces only the first %s, so the template must contain one. WithPath(kVerified, "/t/a.msi")
  // gives "VerifySignature: Verified /t/a.msi". A %s inside the path itself is never searched,
  // since it is inserted after the find.
  return text.replace(text.find("%s"), 2, path);
}

class VerifySignatureTest : public ::testing::Test {
 protected:
  // Every test reads SampleFiles(), so an error in building them stops the test before any
  // installation runs.
  void SetUp() override { ASSERT_EQ(SampleFiles().error, ""); }

  /// Calls the export once with `data` in "VerifySignature"; the names land
  /// in properties that start out "stale".
  InstallResult Run(const std::string& data, const std::vector<std::string>& extra_env = {}) {
    Package package;
    package.properties = {{"VerifiedSubject", "stale"}, {"VerifiedIssuer", "stale"}};
    package.steps.push_back(action_tests::CallExports({{"_VerifySignature@4", data}}));
    test_support::TempDir folder;
    std::string error;
    // BuildPackage writes the package into a folder that lives only for this call. An empty result
    // is recorded as a failure, but the install is still attempted.
    const std::string built = action_tests::BuildPackage(folder, package, &error);
    EXPECT_NE(built, "") << error;
    // The test PKI's root certificate comes first. Extra entries such as LD_LIBRARY_PATH or
    // TESSALY_TRUST_STATUS are appended after it.
    std::vector<std::string> env = {"WINHOST_TRUST_ROOTS=" + SampleFiles().pki->root.certificate};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return machine_.Install(built, {}, env);
  }
  static std::string Property(const InstallResult& result, const std::string& name) {
    const auto found = result.properties.find(name);
    // "<absent>" means the property was never set, which keeps it apart from "stale", the
    // untouched starting value.
    return found == result.properties.end() ? "<absent>" : found->second;
  }

  Machine machine_;
};

struct SessionCase {
  const char* sample;
  const char* code;           ///< EXPORT_RESULTS
  const char* subject;        ///< VerifiedSubject afterwards
  const char* issuer;         ///< VerifiedIssuer afterwards
  const char* progress_line;  ///< with %s for the path; null when none is expected
};

// Successful files fill VerifiedSubject. Signed but not countersigned files leave VerifiedIssuer
// "<absent>", meaning it ends up unset. Every failure leaves both properties "stale".
const SessionCase kSessions[] = {
    {"signed.msi", "0", kPublisher, "<absent>", kNotCountersigned},
    {"signed.exe", "0", kPublisher, "<absent>", kNotCountersigned},
    {"two_entries.exe", "0", kPublisher, "<absent>", kNotCountersigned},
    {"two_entries_stranger_first.exe", "265", "stale", "stale", nullptr},
    {"rfc3161.msi", "0", kPublisher, kAuthority, kVerified},
    {"legacy.msi", "0", kPublisher, kAuthority, kVerified},
    {"legacy.exe", "0", kPublisher, kAuthority, kVerified},
    {"expired_timestamped.msi", "0", "Tessaly Expired Publisher", kAuthority, kVerified},
    {"unsigned.msi", "256", "stale", "stale", nullptr},
    {"stranger.msi", "265", "stale", "stale", nullptr},
    {"expired.msi", "257", "stale", "stale", nullptr},
    {"partial_chain.msi", "266", "stale", "stale", nullptr},
    {"server_usage.msi", "272", "stale", "stale", nullptr},
    {"text.txt", "3", "stale", "stale", nullptr},
};

TEST_F(VerifySignatureTest, OutcomesOfRealFiles) {
  for (const SessionCase& c : kSessions) {
    const std::string path = SampleFiles()[c.sample];
    // The data is the path, then the property for the signer's name, then the one for the
    // countersigner's name, separated by '|'.
    const InstallResult result = Run(path + "|VerifiedSubject|VerifiedIssuer");
    EXPECT_EQ(Property(result, "EXPORT_RESULTS"), c.code) << c.sample << "\n" << result.output;
    EXPECT_EQ(Property(result, "VerifiedSubject"), c.subject) << c.sample;
    EXPECT_EQ(Property(result, "VerifiedIssuer"), c.issuer) << c.sample;
    // The start line uses "VerifySignature." with a dot, so it is counted here whatever the
    // outcome, and the "VerifySignature: " search below never matches it.
    EXPECT_EQ(result.LinesWith("VerifySignature. Verifying " + path).size(), 1u) << c.sample << "\n" << result.log;
    const auto progress = result.LinesWith("VerifySignature: ");
    if (c.progress_line) {
      ASSERT_EQ(progress.size(), 1u) << c.sample << "\n" << result.log;
      EXPECT_NE(progress[0].find(WithPath(c.progress_line, path)), std::string::npos) << progress[0];
      EXPECT_EQ(LinesEqualTo(result, std::string("Signer ") + c.subject), 1u) << result.log;
      // An issuer of "<absent>" means the log line is "Issuer " with nothing after it.
      const std::string issuer = c.issuer == std::string("<absent>") ? "" : c.issuer;
      EXPECT_EQ(LinesEqualTo(result, "Issuer " + issuer), 1u) << result.log;
    } else {
      EXPECT_TRUE(progress.empty()) << c.sample << "\n" << result.log;
      // On failure the publisher is never logged as signer, even for files such as
      // two_entries_stranger_first.exe that do carry its signature.
      EXPECT_EQ(LinesEqualTo(result, std::string("Signer ") + kPublisher), 0u) << c.sample;
    }
  }
}

TEST_F(VerifySignatureTest, OneChangedByteFailsWithTheDigestCode) {
  for (const char* sample : {"rfc3161.msi", "signed.exe"}) {
    std::string bytes = test_support::ReadFile(SampleFiles()[sample]);
    // For an .msi the flipped byte lies 40 bytes past the first "MSCF" (cabinet) signature; for an
    // .exe it sits at a fixed offset.
    const std::size_t at = std::string(sample).ends_with(".msi") ? bytes.find("MSCF") + 40 : 0x400 + 17;
    // XOR with 0x01 flips the lowest bit, so the byte always differs from the signed one.
    bytes[at] ^= 0x01;
    test_support::TempDir folder;
    const std::string changed = folder / sample;
    test_support::WriteFile(changed, bytes);
    const InstallResult result = Run(changed + "|VerifiedSubject|VerifiedIssuer");
    EXPECT_EQ(Property(result, "EXPORT_RESULTS"), "24592") << sample;
    EXPECT_EQ(Property(result, "VerifiedSubject"), "stale");
    EXPECT_TRUE(result.LinesWith("VerifySignature: ").empty());
  }
}

TEST_F(VerifySignatureTest, MissingFileFails) {
  // Nothing is ever written at this path under the machine root. The missing file gets 256, the
  // same code as unsigned.msi in kSessions.
  const InstallResult result = Run(machine_.root() + "/absent.msi|VerifiedSubject|VerifiedIssuer");
  EXPECT_EQ(Property(result, "EXPORT_RESULTS"), "256");
  EXPECT_EQ(Property(result, "VerifiedSubject"), "stale");
}

struct DataCase {
  const char* name;
  std::string data;
  const char* code;
  const char* subject;
  const char* issuer;
  bool action_start;
};

TEST_F(VerifySignatureTest, DataFields) {
  const std::string path = SampleFiles()["rfc3161.msi"];
  // An empty field means that name is not written. Without a path the export returns 87, and not
  // even the start line is logged.
  const DataCase cases[] = {
      {"both name fields empty", path + "||", "0", "stale", "stale", true},
      {"no data", "", "87", "stale", "stale", false},
      {"no path", "|VerifiedSubject|VerifiedIssuer", "87", "stale", "stale", false},
      {"path only", path, "0", "stale", "stale", true},
      {"signer only", path + "|VerifiedSubject", "0", kPublisher, "stale", true},
      {"countersigner only", path + "||VerifiedIssuer", "0", "stale", kAuthority, true},
  };
  for (const DataCase& c : cases) {
    const InstallResult result = Run(c.data);
    EXPECT_EQ(Property(result, "EXPORT_RESULTS"), c.code) << c.name;
    EXPECT_EQ(Property(result, "VerifiedSubject"), c.subject) << c.name;
    EXPECT_EQ(Property(result, "VerifiedIssuer"), c.issuer) << c.name;
    // Checks that the path, as the first field, is never used as a property name, even in "path
    // only", which has no name fields.
    EXPECT_EQ(Property(result, path), "<absent>") << c.name;
    EXPECT_EQ(result.LinesWith("VerifySignature. Verifying").size(), c.action_start ? 1u : 0u) << c.name;
    // The verified line is logged even when no name property is asked for.
    if (c.action_start) { EXPECT_EQ(result.LinesWith(WithPath(kVerified, path)).size(), 1u) << c.name; }
  }
}

TEST_F(VerifySignatureTest, PathIsNeverTakenAsFormatting) {
  test_support::TempDir folder;
  // (Brackets would be resolved by the installer when it sets the data.)
  const std::string path = folder / "sig%1ned %2 %%s.msi";
  test_support::WriteFile(path, test_support::ReadFile(SampleFiles()["signed.msi"]));
  const InstallResult result = Run(path + "|VerifiedSubject|VerifiedIssuer");
  EXPECT_EQ(Property(result, "EXPORT_RESULTS"), "0");
  EXPECT_EQ(result.LinesWith("VerifySignature. Verifying " + path).size(), 1u) << result.log;
  EXPECT_EQ(result.LinesWith(WithPath(kNotCountersigned, path)).size(), 1u) << result.log;
}

TEST_F(VerifySignatureTest, WithoutTheCertificateLibraryOnlyTheActionStarts) {
  // Both a missing crypt32 and one lacking CertGetNameStringW end the same way: the same code,
  // only the start line, and untouched names.
  for (const auto crypt32 : {verify_tests::Crypt32::kMissing, verify_tests::Crypt32::kWithoutNames}) {
    test_support::TempDir libraries;
    const InstallResult result =
        Run(SampleFiles()["signed.msi"] + "|VerifiedSubject|VerifiedIssuer",
            {verify_tests::LibraryFolderWith(libraries, crypt32)});
    EXPECT_EQ(Property(result, "EXPORT_RESULTS"), "16389") << result.output << result.log;
    EXPECT_EQ(result.LinesWith("VerifySignature. Verifying").size(), 1u);
    EXPECT_TRUE(result.LinesWith("VerifySignature: ").empty());
    EXPECT_EQ(Property(result, "VerifiedSubject"), "stale");
  }
}

struct StatusCase {
  std::uint32_t status;
  const char* code;
};

TEST_F(VerifySignatureTest, FailuresTheInstallerWouldNotReadAsFailuresStillFail) {
  const StatusCase cases[] = {
      {0x800B0103, "1603"},  // CERT_E_ROLE: low word 259, "no more items"
      {0x80070642, "1603"},  // low word 1602, "user exit"
      {0x8007065A, "1603"},  // low word 1626, "function not called"
      {0x80000000, "1603"},  // low word 0
      {0x800B0100, "256"},
  };
  // Failures whose low word the installer gives its own meaning come back as 1603. 0x800B0100
  // comes back as 256, like unsigned.msi.
  for (const StatusCase& c : cases) {
    test_support::TempDir libraries;
    const InstallResult result = Run(SampleFiles()["signed.msi"] + "|VerifiedSubject|VerifiedIssuer",
                                     verify_tests::LibraryFolderWithStatus(libraries, c.status));
    EXPECT_EQ(Property(result, "EXPORT_RESULTS"), c.code) << std::hex << c.status << "\n" << result.output;
    EXPECT_EQ(Property(result, "VerifiedSubject"), "stale");
    EXPECT_TRUE(result.LinesWith("VerifySignature: ").empty());
  }
}

TEST_F(VerifySignatureTest, VerifiedWithoutSignerCertificateEmptiesTheNames) {
  test_support::TempDir libraries;
  const std::string path = SampleFiles()["signed.msi"];
  const InstallResult result =
      Run(path + "|VerifiedSubject|VerifiedIssuer", verify_tests::LibraryFolderWithStatus(libraries, 1));
  EXPECT_EQ(Property(result, "EXPORT_RESULTS"), "0");
  EXPECT_EQ(Property(result, "VerifiedSubject"), "<absent>");
  EXPECT_EQ(Property(result, "VerifiedIssuer"), "<absent>");
  EXPECT_EQ(result.LinesWith("VerifySignature: Verify " + path + " - signature not found").size(), 1u) << result.log;
}

TEST_F(VerifySignatureTest, CheckedActionFailsTheInstallationOnlyWhenUnverified) {
  struct Checked {
    const char* sample;
    const char* returned;
    const char* action_result;
  };
  for (const Checked& c : {Checked{"legacy.msi", "0", "Return value 1."}, Checked{"unsigned.msi", "256", "Return value 3."}}) {
    Package package;
    action_tests::Step step;
    step.entry = "_VerifySignature@4";
    step.data = SampleFiles()[c.sample] + "|VerifiedSubject|VerifiedIssuer";
    step.data_property = "VerifySignature";
    // With check set, the value the export returns becomes the action's result. 0 is expected to
    // give "Return value 1." and 256 "Return value 3."
    step.check = true;
    package.steps.push_back(step);
    test_support::TempDir folder;
    const std::string built = action_tests::BuildPackage(folder, package);
    ASSERT_NE(built, "");
    const InstallResult result =
        machine_.Install(built, {}, {"WINHOST_TRUST_ROOTS=" + SampleFiles().pki->root.certificate});
    EXPECT_EQ(result.LinesWith(std::string("Custom action Call0 returned ") + c.returned).size(), 1u) << result.log;
    const auto ended = result.LinesWith(": Call0. Return value");
    ASSERT_EQ(ended.size(), 1u) << result.log;
    EXPECT_NE(ended[0].find(c.action_result), std::string::npos) << ended[0];
    // Only the failing case has its exit code checked; for the verified file just the action's own
    // result is compared.
    if (std::string(c.returned) != "0") { EXPECT_NE(result.exit_code, 0); }
  }
}

}  // namespace
