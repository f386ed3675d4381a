// Cabinets that are cut short or damaged, names that try to leave the
// folder, and a cancel: each fails, and leaves no file of the call behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "cabinet/cabinet.h"
#include "cabinet_fixture.h"

namespace {

using winhost::cabinet::CabinetResult;
using winhost::cabinet::CabinetSource;
using winhost::cabinet::Decision;
using winhost::cabinet::Extracted;
using winhost::cabinet::Member;

// Result code expected from every damaged cabinet, whether it is cut short, has a flipped byte or
// is not a cabinet at all.
constexpr std::uint32_t kInvalidData = 13;

// Extracts every member under its own name. The extracted list is dropped and only the result is
// returned.
CabinetResult ExtractAll(const CabinetSource& source, const std::string& folder) {
  std::vector<Extracted> extracted;
  return winhost::cabinet::ExtractMembers(
      source, folder, [](const Member& m) { return Decision{Decision::Extract, m.name}; }, &extracted);
}

// One kind of damage: a label for messages, a function from the good bytes to the damaged ones,
// and the code it must give.
struct Damage {
  const char* what;
  std::function<std::string(std::string)> apply;
  std::uint32_t expected_code;
};

std::string Truncate(std::string data, std::size_t keep) { return data.substr(0, keep); }
// XOR with the nonzero 0x5a always changes the byte; the caller must pass an offset inside data.
std::string Flip(std::string data, std::size_t at) {
  data[at] = static_cast<char>(data[at] ^ 0x5a);
  return data;
}

TEST(CabinetFaults, DamagedExternalCabinetsFailAndLeaveNothing) {
  for (const cabinet_test::Way& way : cabinet_test::BothWays()) {
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    const std::string good = test_support::ReadFile(cabinet_test::BuildCabinet(dir, "good.cab", way.files));
    // The random 300000-byte member cannot shrink, so the cabinet exceeds 200000 bytes, and the
    // 60-byte, middle and near-end damages fall at widely separated offsets.
    ASSERT_GT(good.size(), 200000u);
    const Damage damages[] = {
        {"empty file", [](std::string) { return std::string(); }, kInvalidData},
        {"header only", [](std::string d) { return Truncate(d, 60); }, kInvalidData},
        {"cut in the middle", [](std::string d) { return Truncate(d, d.size() / 2); }, kInvalidData},
        {"last byte missing", [](std::string d) { return Truncate(d, d.size() - 1); }, kInvalidData},
        {"byte flipped in the data", [](std::string d) { return Flip(d, d.size() / 2); }, kInvalidData},
        {"byte flipped near the end", [](std::string d) { return Flip(d, d.size() - 10); }, kInvalidData},
        {"not a cabinet", [](std::string d) { return Flip(d, 0); }, kInvalidData},
    };
    for (const Damage& damage : damages) {
      const std::string path = dir / "damaged.cab";
      // Each damage overwrites the same damaged.cab, and each gets a fresh output folder.
      test_support::WriteFile(path, damage.apply(good));
      test_support::TempDir out;
      const CabinetResult result = ExtractAll(CabinetSource::FromFile(path), out.path());
      EXPECT_EQ(result.code, damage.expected_code) << damage.what << ": " << result.message;
      // The message must name the cabinet file.
      EXPECT_NE(result.message.find("damaged.cab"), std::string::npos) << result.message;
      EXPECT_TRUE(cabinet_test::FolderEntries(out.path()).empty()) << damage.what;
    }
  }
}

// The random file's bytes are stored as they are, so a run of them can be
// found in the package and damaged in place.
TEST(CabinetFaults, DamagedEmbeddedCabinetFails) {
  test_support::TempDir dir;
  std::string package = test_support::ReadFile(cabinet_test::BuildPackage(dir, cabinet_test::SampleFiles()));
  // A 64-byte run from the middle of the 300000-byte member. The byte 10 into it is flipped, so
  // the damage lies inside member data.
  const std::string needle = cabinet_test::RandomBytes(300000, 7).substr(150000, 64);
  const std::size_t at = package.find(needle);
  ASSERT_NE(at, std::string::npos);
  test_support::WriteFile(dir / "damaged.msi", Flip(package, at + 10));
  test_support::TempDir out;
  const CabinetResult result = ExtractAll(CabinetSource::FromPackage(dir / "damaged.msi", "#product.cab"), out.path());
  EXPECT_EQ(result.code, kInvalidData) << result.message;
  EXPECT_TRUE(cabinet_test::FolderEntries(out.path()).empty());
}

TEST(CabinetFaults, MissingCabinetsAreNamed) {
  test_support::TempDir dir;
  // A valid package with a single tiny file, so that looking up a missing embedded cabinet in it
  // can be tested.
  const std::string package = cabinet_test::BuildPackage(dir, {{"one", "1"}});
  // An absent external file, an absent embedded cabinet and an absent package. Each must give code
  // 2 with "absent" in the message.
  const CabinetSource sources[] = {
      CabinetSource::FromFile(dir / "absent.cab"),
      CabinetSource::FromPackage(package, "#absent.cab"),
      CabinetSource::FromPackage(dir / "absent.msi", "#product.cab"),
  };
  for (const CabinetSource& source : sources) {
    test_support::TempDir out;
    const CabinetResult result = ExtractAll(source, out.path());
    EXPECT_EQ(result.code, 2u) << result.message;
    EXPECT_NE(result.message.find("absent"), std::string::npos) << result.message;
  }
}

TEST(CabinetFaults, NamesThatLeaveTheFolderAreRefused) {
  test_support::TempDir dir;
  const std::string cab = cabinet_test::BuildCabinet(dir, "names.cab", cabinet_test::SampleFiles());
  // A parent-relative name, a subfolder, "..", and the empty name. Only "text" gets the bad name;
  // the other members keep their own names, so anything they wrote must also be taken away.
  for (const char* name : {"../escaped", "sub/file", "..", ""}) {
    // After the first pass this is a no-op; out must be empty after each name.
    std::filesystem::create_directories(dir / "out");
    std::vector<Extracted> extracted;
    const CabinetResult result = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), dir / "out",
        [&](const Member& m) {
          return m.name == "text" ? Decision{Decision::Extract, name} : Decision{Decision::Extract, m.name};
        },
        &extracted);
    // Every such name gives code 123, and nothing escapes into dir.
    EXPECT_EQ(result.code, 123u) << name;
    EXPECT_FALSE(test_support::FileExists(dir / "escaped"));
    EXPECT_TRUE(cabinet_test::FolderEntries(dir / "out").empty()) << name;
  }
}

TEST(CabinetFaults, CancelStopsAndRemovesWhatWasWritten) {
  for (const cabinet_test::Way& way : cabinet_test::BothWays()) {
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    const std::string cab = cabinet_test::BuildCabinet(dir, "cancel.cab", way.files);
    test_support::TempDir out;
    int asked = 0;
    std::vector<Extracted> extracted;
    const CabinetResult result = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), out.path(),
        [&](const Member& m) { return ++asked < 3 ? Decision{Decision::Extract, m.name} : Decision{Decision::Cancel, ""}; },
        &extracted);
    EXPECT_EQ(result.code, 1602u) << result.message;
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(extracted.empty());
    EXPECT_TRUE(cabinet_test::FolderEntries(out.path()).empty());
  }
}

// A member that cannot be written (a folder stands where it goes) fails
// the call, which takes away what it wrote and nothing else.
TEST(CabinetFaults, AFileThatCannotBeWrittenFailsAndLeavesNothingOfTheCall) {
  for (const cabinet_test::Way& way : cabinet_test::BothWays()) {
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    const std::string cab = cabinet_test::BuildCabinet(dir, "blocked.cab", way.files);
    test_support::TempDir out;
    // A folder named blocked stands where the "text" member should go.
    std::filesystem::create_directory(out / "blocked");
    std::vector<Extracted> extracted;
    const CabinetResult result = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), out.path(),
        [](const Member& m) { return Decision{Decision::Extract, m.name == "text" ? "blocked" : m.name}; },
        &extracted);
    EXPECT_NE(result.code, 0u);
    EXPECT_NE(result.message.find("blocked"), std::string::npos) << result.message;
    EXPECT_TRUE(extracted.empty());
    // Only the folder that was there before remains, still a folder; every member file the call
    // wrote is removed.
    EXPECT_EQ(cabinet_test::FolderEntries(out.path()), std::vector<std::string>{"blocked"});
    EXPECT_TRUE(std::filesystem::is_directory(out / "blocked"));
  }
}

}  // namespace
