// Changed, cut, padded and forged files never verify, and never crash the
// trust service: each case starts from a file signed by osslsigncode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/test_support.h"
#include "trust_fixtures.h"
#include "trust_service.h"

namespace {

using trust_fixtures::SampleFiles;
using trust_test::VerifyThroughService;

// The two statuses that cases here expect exactly. Other failures are checked only for the high
// bit, through IsFailure.
constexpr std::uint32_t kBadDigest = 0x80096010;
constexpr std::uint32_t kNoSignature = 0x800B0100;
// Stream paths as ReadStreams and RewritePackage name them. These are the streams that hold the
// signature itself, so the per-stream loop skips them.
constexpr char kSignatureStream[] = "/\x05" "DigitalSignature";
constexpr char kExtendedDigestStream[] = "/\x05" "MsiDigitalSignatureEx";

// Every test runs on its own machine folder, with the sample PKI root as the only trusted root, so
// an untouched sample verifies to 0.
class TamperTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SampleFiles().error, ""); }
  // Applies change to a copy of the sample's bytes and writes the result to a fresh path. copies_
  // numbers the paths, so repeated calls in one test never overwrite an earlier copy.
  std::string Copy(const std::string& sample, const std::function<void(std::string&)>& change) {
    std::string bytes = test_support::ReadFile(SampleFiles()[sample]);
    change(bytes);
    const std::string path = machine_ / ("changed_" + std::to_string(++copies_));
    test_support::WriteFile(path, bytes);
    return path;
  }
  std::uint32_t StatusOf(const std::string& path) { return VerifyThroughService(path).status; }

  test_support::TempDir machine_;
  // Declared after machine_ on purpose: members start in declaration order, so machine_.path()
  // already exists when the variable is set.
  test_support::ScopedEnv root_{"WINHOST_ROOT", machine_.path()};
  test_support::ScopedEnv trusted_{"WINHOST_TRUST_ROOTS", SampleFiles().pki->root.certificate};
  int copies_ = 0;
};

// Treats the status as signed, so any value with the high bit set is a failure. For example,
// 0x80096010 becomes negative, while 0 and other values below 0x80000000 do not.
bool IsFailure(std::uint32_t status) { return static_cast<std::int32_t>(status) < 0; }

// ---- Installer packages ------------------------------------------------------

TEST_F(TamperTest, RewrittenPackageWithTheSameContentStillVerifies) {
  const std::string out = machine_ / "rewritten.msi";
  // With a null change, RewritePackage writes the same streams into a new file. The status must
  // stay 0, so the digest depends on stream content, not on where the bytes sit in the file.
  ASSERT_TRUE(trust_fixtures::RewritePackage(SampleFiles()["rfc3161.msi"], out, nullptr));
  EXPECT_EQ(StatusOf(out), 0u);
}

TEST_F(TamperTest, OneChangedByteInAnyStreamBreaksTheDigest) {
  for (const char* sample : {"rfc3161.msi", "extended.msi"}) {
    const auto streams = trust_fixtures::ReadStreams(SampleFiles()[sample]);
    // Guards against a sample so small that the loop below would prove little.
    ASSERT_GT(streams.size(), 10u);
    for (const auto& [name, content] : streams) {
      // Empty streams are skipped because they have no byte to flip.
      if (name == kSignatureStream || name == kExtendedDigestStream || content.empty()) continue;
      const std::string out = machine_ / "changed.msi";
      ASSERT_TRUE(trust_fixtures::RewritePackage(
          SampleFiles()[sample], out, [&](const std::string& path, const std::string& data) -> std::optional<std::string> {
            if (path != name) return std::nullopt;
            std::string changed = data;
            // Flips the lowest bit of the middle byte. For a stream of 10 bytes that is index 5;
            // for a single byte it is index 0.
            changed[changed.size() / 2] ^= 0x01;
            return changed;
          }));
      EXPECT_EQ(StatusOf(out), kBadDigest) << sample << " stream " << name;
    }
  }
}

TEST_F(TamperTest, StreamsAddedOrEmptiedBreakTheDigest) {
  const std::string added = machine_ / "added.msi";
  // The fourth argument adds a stream named Extra holding payload, and changes no existing stream.
  ASSERT_TRUE(trust_fixtures::RewritePackage(SampleFiles()["signed.msi"], added, nullptr, {{"Extra", "payload"}}));
  EXPECT_EQ(StatusOf(added), kBadDigest);

  const std::string emptied = machine_ / "emptied.msi";
  ASSERT_TRUE(trust_fixtures::RewritePackage(
      SampleFiles()["signed.msi"], emptied, [](const std::string& path, const std::string&) -> std::optional<std::string> {
        // Empties every stream whose path contains SummaryInformation and leaves all the others as
        // they are.
        if (path.find("SummaryInformation") != std::string::npos) return std::string();
        return std::nullopt;
      }));
  EXPECT_EQ(StatusOf(emptied), kBadDigest);
}

TEST_F(TamperTest, RawByteChangesInTheFileBreakTheDigest) {
  // Inside the embedded cabinet, and in the root storage's class id.
  const std::string cabinet = Copy("legacy.msi", [](std::string& bytes) {
    // Both changes go through raw bytes rather than RewritePackage, so they also reach data that
    // the stream rewrite would not touch.
    const std::size_t at = bytes.find("MSCF");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 40] ^= 0x20;
  });
  EXPECT_EQ(StatusOf(cabinet), kBadDigest);
  const std::string class_id = Copy("signed.msi", [](std::string& bytes) {
    const std::string installer_class("\x84\x10\x0C\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    const std::size_t at = bytes.find(installer_class);
    ASSERT_NE(at, std::string::npos);
    // Flips the lowest bit of the last of the 16 bytes found.
    bytes[at + 15] ^= 0x01;
  });
  EXPECT_EQ(StatusOf(class_id), kBadDigest);
}

TEST_F(TamperTest, CutPackagesNeverVerify) {
  const std::size_t size = test_support::ReadFile(SampleFiles()["signed.msi"]).size();
  // The lengths run from nothing, through a bare start of the file and both sides of 512, up to a
  // file one byte short. Every one must give a failure, never a verdict of 0.
  for (std::size_t keep : {std::size_t{0}, std::size_t{8}, std::size_t{511}, std::size_t{512}, std::size_t{1536},
                           size / 2, size - 512, size - 1}) {
    const std::string cut = Copy("signed.msi", [keep](std::string& bytes) { bytes.resize(keep); });
    EXPECT_TRUE(IsFailure(StatusOf(cut))) << "kept " << keep << " of " << size;
  }
}

// ---- Forged signature blobs in a package --------------------------------------

std::string Nested(std::size_t depth) {
  // Repeats the same two-byte opener depth times and never closes any of them, so Nested(3) is six
  // bytes.
  std::string der;
  for (std::size_t i = 0; i < depth; ++i) der += "\x30\x80";
  return der;
}

struct BlobCase {
  const char* name;
  std::function<std::string(const std::string& signature)> forge;
  // A nonzero status is compared exactly; only "empty" and "signature value changed" use that.
  std::uint32_t status;  ///< 0 means: any failure
};

const BlobCase kBlobCases[] = {
    {"second signature appended", [](const std::string& s) { return s + s; }, 0},
    {"trailing byte", [](const std::string& s) { return s + std::string(1, '\0'); }, 0},
    {"cut in half", [](const std::string& s) { return s.substr(0, s.size() / 2); }, 0},
    {"last byte missing", [](const std::string& s) { return s.substr(0, s.size() - 1); }, 0},
    {"empty", [](const std::string&) { return std::string(); }, kNoSignature},
    {"deeply nested", [](const std::string&) { return Nested(100000); }, 0},
    {"length beyond the blob", [](const std::string&) { return std::string("\x30\x84\x7F\xFF\xFF\xFF\x06\x09", 8); }, 0},
    {"length of five bytes", [](const std::string& s) { return std::string("\x30\x85\x00\x00\x00\x00\x10", 7) + s; }, 0},
    {"outer tag changed", [](const std::string& s) { std::string f = s; f[0] = 0x31; return f; }, 0},
    {"signature value changed", [](const std::string& s) { std::string f = s; f[f.size() - 3] ^= 0x40; return f; },
     0x80090006},
};

TEST_F(TamperTest, ForgedSignatureBlobsNeverVerify) {
  const auto streams = trust_fixtures::ReadStreams(SampleFiles()["signed.msi"]);
  // at() throws if the sample has no signature stream, so a bad fixture stops the test here
  // instead of forging an empty blob.
  const std::string signature = streams.at(kSignatureStream);
  for (const BlobCase& blob : kBlobCases) {
    const std::string forged = blob.forge(signature);
    const std::string out = machine_ / "forged.msi";
    ASSERT_TRUE(trust_fixtures::RewritePackage(
        SampleFiles()["signed.msi"], out,
        [&](const std::string& path, const std::string&) -> std::optional<std::string> {
          if (path == kSignatureStream) return forged;
          return std::nullopt;
        }));
    const std::uint32_t status = StatusOf(out);
    // Exact check when the case names a status, otherwise any failure is accepted. The hex status
    // in the message shows which failure occurred.
    if (blob.status)
      EXPECT_EQ(status, blob.status) << blob.name;
    else
      EXPECT_TRUE(IsFailure(status)) << blob.name << ": " << std::hex << status;
  }
}

// ---- PE images ------------------------------------------------------------------

struct PeOffsets {
  std::size_t checksum;
  std::size_t directory;
};

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

PeOffsets OffsetsOf(const std::string& image) {
  // The word at 0x3C gives the PE signature's offset; 24 skips that signature and the file header
  // to reach the optional header. The byte after its first one tells 32-bit from 64-bit layout.
  const std::size_t optional = Read32(image, 0x3C) + 24;
  const bool wide = static_cast<unsigned char>(image[optional + 1]) == 0x02;
  // The checksum sits 64 bytes into the optional header, and the certificate table's directory
  // entry sits at 128 or 144. For example, if 0x3C holds 0x80, a 32-bit image gives checksum 0xD8
  // and directory 0x118.
  return {optional + 64, optional + (wide ? 144 : 128)};
}

struct PeCase {
  const char* name;
  std::function<void(std::string& image, const PeOffsets& at)> change;
  // Unlike in BlobCase, 0 here is an exact expectation that the changed image still verifies.
  std::uint32_t status;  ///< 0xFFFFFFFF means: any failure
};

const PeCase kPeCases[] = {
    {"body byte changed", [](std::string& b, const PeOffsets&) { b[0x400 + 17] ^= 0x01; }, kBadDigest},
    {"header byte changed", [](std::string& b, const PeOffsets& at) { b[at.checksum - 8] ^= 0x01; }, kBadDigest},
    {"checksum changed", [](std::string& b, const PeOffsets& at) { b[at.checksum] ^= 0x5A; }, 0},
    {"bytes appended after the table", [](std::string& b, const PeOffsets&) { b += "abcd"; }, kNoSignature},
    {"table pointing past the end",
     [](std::string& b, const PeOffsets& at) { Write32(b, at.directory + 4, Read32(b, at.directory + 4) + 8); },
     kNoSignature},
    {"table cut short", [](std::string& b, const PeOffsets&) { b.resize(b.size() - 100); }, kNoSignature},
    {"table removed from the directory", [](std::string& b, const PeOffsets& at) { Write32(b, at.directory, 0); },
     kNoSignature},
    {"the same signature appended as a second entry",
     [](std::string& b, const PeOffsets& at) {
       // Appends a copy of the table to the end of the file and doubles the size in the directory.
       // The image then carries the same entry twice, and it must still verify.
       const std::uint32_t table = Read32(b, at.directory);
       const std::uint32_t size = Read32(b, at.directory + 4);
       b += b.substr(table, size);
       Write32(b, at.directory + 4, size * 2);
     },
     0},
    {"certificate length beyond the table",
     [](std::string& b, const PeOffsets& at) { Write32(b, Read32(b, at.directory), 0x7FFFFFF0); }, 0xFFFFFFFF},
    {"nested signature",
     [](std::string& b, const PeOffsets& at) {
       const std::uint32_t table = Read32(b, at.directory);
       const std::string nested = Nested(2000);
       // Keeps the table's 8-byte entry header, replaces the signature with 2000 open levels, and
       // sets both the entry length and the directory size to 8 + 4000 = 4008.
       b.resize(table + 8);
       b += nested;
       Write32(b, table, static_cast<std::uint32_t>(8 + nested.size()));
       Write32(b, at.directory + 4, static_cast<std::uint32_t>(8 + nested.size()));
     },
     0xFFFFFFFF},
    {"cut to the headers", [](std::string& b, const PeOffsets&) { b.resize(0x200); }, 0xFFFFFFFF},
    {"cut inside the headers", [](std::string& b, const PeOffsets&) { b.resize(0x60); }, 0xFFFFFFFF},
};

TEST_F(TamperTest, ChangedProgramsAreJudgedByWhatChanged) {
  for (const char* sample : {"signed.exe", "signed64.exe", "rfc3161.exe"}) {
    if (!SampleFiles().files.count(sample)) continue;  // no 64-bit cross compiler here
    for (const PeCase& pe : kPeCases) {
      // OffsetsOf reads the untouched copy before pe.change runs, so even the cut cases get their
      // offsets from a whole image.
      const std::string path = Copy(sample, [&](std::string& bytes) { pe.change(bytes, OffsetsOf(bytes)); });
      const std::uint32_t status = StatusOf(path);
      // The marker 0xFFFFFFFF means any failure; every other value, 0 included, is compared
      // exactly.
      if (pe.status == 0xFFFFFFFF)
        EXPECT_TRUE(IsFailure(status)) << sample << ": " << pe.name << ": " << std::hex << status;
      else
        EXPECT_EQ(status, pe.status) << sample << ": " << pe.name << ": " << std::hex << status;
    }
  }
}

// A program signed by two parties: the publisher's entry first, a
// stranger's second.  Each case rebuilds the certificate table.
struct TableCase {
  const char* name;
  // Builds the whole certificate table from the publisher's entry and the stranger's entry, each
  // taken with its header.
  std::function<std::string(const std::string& first, const std::string& second)> table;
  std::uint32_t status;  ///< 0xFFFFFFFF means: any failure
};

std::string WithLength(std::string entry, std::uint32_t length) {
  // Overwrites only the entry's length field and keeps its content, so the declared and real sizes
  // disagree.
  Write32(entry, 0, length);
  return entry;
}

std::string WithByteChanged(std::string entry, std::size_t at) {
  entry[at] ^= 0x01;
  return entry;
}

constexpr std::uint16_t kX509Entry = 0x0001;
constexpr std::uint16_t kAuthenticodeEntry = 0x0002;

const TableCase kTableCases[] = {
    {"both entries", [](const std::string& a, const std::string& b) { return a + b; }, 0},
    {"the second entry changed",
     [](const std::string& a, const std::string& b) { return a + WithByteChanged(b, b.size() / 2); }, 0},
    {"the first entry changed",
     [](const std::string& a, const std::string& b) { return WithByteChanged(a, a.size() - 40) + b; }, 0xFFFFFFFF},
    {"an entry of another kind ahead",
     [](const std::string& a, const std::string& b) {
       // A non-Authenticode entry ahead of the publisher's entry is passed over, and the image
       // still verifies.
       return trust_fixtures::CertificateEntry(kX509Entry, "not a signature at all") + a + b;
     },
     0},
    {"no Authenticode entry",
     [](const std::string&, const std::string&) { return trust_fixtures::CertificateEntry(kX509Entry, "x509"); },
     kNoSignature},
    {"an Authenticode entry of revision 1.0 first",
     [](const std::string& a, const std::string& b) {
       // Drops the 8-byte header of the publisher's entry and rebuilds it with revision 0x0100.
       // The result is kNoSignature even though the stranger's entry follows.
       return trust_fixtures::CertificateEntry(kAuthenticodeEntry, a.substr(8), 0x0100) + b;
     },
     kNoSignature},
    {"the second entry's length past the table",
     [](const std::string& a, const std::string& b) { return a + WithLength(b, static_cast<std::uint32_t>(b.size() + 8)); },
     kNoSignature},
    {"the first entry's length past the table",
     [](const std::string& a, const std::string& b) {
       // The declared length ends one byte past the end of the whole table.
       return WithLength(a, static_cast<std::uint32_t>(a.size() + b.size() + 1)) + b;
     },
     kNoSignature},
    {"the first entry's length reaching into the second",
     [](const std::string& a, const std::string& b) { return WithLength(a, static_cast<std::uint32_t>(a.size() + 8)) + b; },
     0xFFFFFFFF},
    {"the second entry's length below its header",
     [](const std::string& a, const std::string& b) { return a + WithLength(b, 4); }, kNoSignature},
    {"the second entry's length zero", [](const std::string& a, const std::string& b) { return a + WithLength(b, 0); },
     kNoSignature},
    {"junk after the second entry", [](const std::string& a, const std::string& b) { return a + b + "junk"; },
     0xFFFFFFFF},
    {"a second header cut short", [](const std::string& a, const std::string& b) { return a + b.substr(0, 6); },
     0xFFFFFFFF},
};

TEST_F(TamperTest, TablesWithTwoEntriesAreJudgedByTheFirst) {
  // Both tables are lifted whole from signed samples. Only the first entry's outcome decides the
  // status: the second can change without effect.
  const std::string image = test_support::ReadFile(SampleFiles()["signed.exe"]);
  const std::string first = trust_fixtures::CertificateTableOf(image);
  const std::string second = trust_fixtures::CertificateTableOf(test_support::ReadFile(SampleFiles()["stranger_sha1.exe"]));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  for (const TableCase& c : kTableCases) {
    const std::string path =
        Copy("signed.exe", [&](std::string& bytes) { bytes = trust_fixtures::WithCertificateTable(bytes, c.table(first, second)); });
    const std::uint32_t status = StatusOf(path);
    if (c.status == 0xFFFFFFFF)
      EXPECT_TRUE(IsFailure(status)) << c.name << ": " << std::hex << status;
    else
      EXPECT_EQ(status, c.status) << c.name << ": " << std::hex << status;
  }
  // The digest leaves out the whole table, yet covers the image before it.
  const std::string changed = Copy("two_entries.exe", [](std::string& bytes) { bytes[0x400 + 17] ^= 0x01; });
  EXPECT_EQ(StatusOf(changed), kBadDigest);
}

TEST_F(TamperTest, ProgramSignatureDoesNotFitAPackage) {
  const std::string program = test_support::ReadFile(SampleFiles()["signed.exe"]);
  const std::uint32_t table = Read32(program, OffsetsOf(program).directory);
  // Skips the 8-byte entry header. Bytes 10 and 11 hold a two-byte big-endian DER length, and 4 is
  // added for the tag and length bytes. For example, 0x12 0x34 gives 0x1234 + 4 = 4664 bytes, so
  // no padding after the signature is carried over.
  const auto der_size = static_cast<std::size_t>(static_cast<unsigned char>(program[table + 10]) << 8 |
                                                 static_cast<unsigned char>(program[table + 11])) + 4;
  const std::string signature = program.substr(table + 8, der_size);
  const std::string out = machine_ / "foreign.msi";
  ASSERT_TRUE(trust_fixtures::RewritePackage(
      SampleFiles()["signed.msi"], out, [&](const std::string& path, const std::string&) -> std::optional<std::string> {
        if (path == kSignatureStream) return signature;
        return std::nullopt;
      }));
  // The program's own valid signature, placed in a package, must be refused with this status
  // rather than with a digest mismatch.
  EXPECT_EQ(StatusOf(out), 0x800B0003u);
}

}  // namespace
