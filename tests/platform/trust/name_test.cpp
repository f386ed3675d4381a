// Display names of certificates by the platform's rules, for subjects the
// openssl tool makes.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "trust/display_name.h"
#include "trust_fixtures.h"

namespace {

struct NameCase {
  const char* subject;
  const char* alternative_name;  ///< -addext value, or ""
  const char* display_name;
};

// Read together, the rows rank the kinds of name: the first CN wins even when two are given, then
// OU over O, then O, then an emailAddress in the subject, then an email in the alternative name,
// and the country only when nothing else is there. The last row checks that multi-byte UTF-8 comes
// back unchanged.
const NameCase kNames[] = {
    {"/O=Org/OU=Unit/CN=Common", "", "Common"},
    {"/CN=First/CN=Second", "", "First"},
    {"/O=Org/OU=Unit", "", "Unit"},
    {"/C=DE/O=Org", "", "Org"},
    {"/C=DE/emailAddress=signer@example.com", "", "signer@example.com"},
    {"/C=DE", "subjectAltName=email:alt@example.com", "alt@example.com"},
    {"/C=DE", "", "DE"},
    {"/O=Stra\xC3\x9F" "e/CN=Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
};

TEST(DisplayNameTest, FollowsTheOrderOfNameKinds) {
  test_support::TempDir folder;
  int index = 0;
  for (const NameCase& c : kNames) {
    const std::string certificate = folder / ("name" + std::to_string(++index) + ".pem");
    // -utf8 makes openssl read the subject as UTF-8, which the last row needs. Every case writes
    // its key to the same key.pem, replacing the one before.
    std::vector<std::string> argv = {"openssl", "req", "-x509", "-utf8", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:P-256", "-nodes", "-keyout", folder / "key.pem", "-out",
                                     certificate, "-days", "30", "-subj", c.subject};
    // An empty alternative_name adds no -addext at all, rather than an empty one.
    if (*c.alternative_name) argv.insert(argv.end(), {"-addext", c.alternative_name});
    std::string output;
    ASSERT_TRUE(trust_fixtures::RunTool(argv, &output)) << output;
    BIO* file = BIO_new_file(certificate.c_str(), "r");
    X509* x509 = PEM_read_bio_X509(file, nullptr, nullptr, nullptr);
    BIO_free(file);
    ASSERT_NE(x509, nullptr);
    EXPECT_EQ(common::ToUtf8(winhost::trust::DisplayName(x509, false)), c.display_name) << c.subject;
    X509_free(x509);
  }
}

}  // namespace
