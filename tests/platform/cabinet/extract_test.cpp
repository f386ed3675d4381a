// Extraction from an embedded cabinet (by package path and by an open
// database) and from an external one: only what is asked for, where asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cabinet/cabinet.h"
#include "cabinet_fixture.h"

#include <libmsi.h>

namespace {

using winhost::cabinet::CabinetSource;
using winhost::cabinet::Decision;
using winhost::cabinet::Extracted;
using winhost::cabinet::Member;

// The package and external cabinet are built once for the suite and shared by its tests. They are
// held through pointers created in SetUpTestSuite; dir_ is deleted last because it holds both
// files.
class ExtractTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir;
    package_ = new std::string(cabinet_test::BuildPackage(*dir_, cabinet_test::SampleFiles()));
    cabinet_ = new std::string(cabinet_test::BuildCabinet(*dir_, "external.cab", cabinet_test::SampleFiles()));
  }
  static void TearDownTestSuite() {
    delete package_;
    delete cabinet_;
    delete dir_;
  }

  // Extracts every member under its own name and checks the contents.
  void ExpectFullExtraction(const CabinetSource& source) {
    test_support::TempDir out;
    std::vector<Extracted> extracted;
    // Every member is mapped to <name>.out, so the checks can tell the names chosen by the
    // decision from the names in the cabinet.
    const auto result = winhost::cabinet::ExtractMembers(
        source, out.path(), [](const Member& m) { return Decision{Decision::Extract, m.name + ".out"}; },
        &extracted);
    // ASSERT inside this void helper ends only the helper, not the calling test.
    ASSERT_TRUE(result) << result.message;
    ASSERT_EQ(extracted.size(), cabinet_test::SampleFiles().size());
    for (const auto& file : cabinet_test::SampleFiles()) {
      EXPECT_EQ(test_support::ReadFile(out / (file.id + ".out")), file.contents) << file.id;
    }
    // Each Extracted path is the full path under out, built from the decision's name.
    for (const Extracted& file : extracted) EXPECT_EQ(file.path, out / (file.member.name + ".out"));
  }

  static test_support::TempDir* dir_;
  static std::string* package_;
  static std::string* cabinet_;
};

test_support::TempDir* ExtractTest::dir_;
std::string* ExtractTest::package_;
std::string* ExtractTest::cabinet_;

TEST_F(ExtractTest, ListsTheMembersOfBothKinds) {
  // The embedded and external cabinets hold the same files, so both must list the same
  // name-to-size map.
  const CabinetSource sources[] = {CabinetSource::FromPackage(*package_, "#product.cab"), CabinetSource::FromFile(*cabinet_)};
  for (const CabinetSource& source : sources) {
    std::vector<Member> members;
    const auto result = winhost::cabinet::ListMembers(source, &members);
    ASSERT_TRUE(result) << result.message;
    std::map<std::string, std::uint64_t> sizes;
    for (const Member& m : members) sizes[m.name] = m.size;
    std::map<std::string, std::uint64_t> expected;
    for (const auto& file : cabinet_test::SampleFiles()) expected[file.id] = file.contents.size();
    EXPECT_EQ(sizes, expected) << source.Describe();
  }
}

TEST_F(ExtractTest, EmbeddedCabinetFromThePackagePath) {
  ExpectFullExtraction(CabinetSource::FromPackage(*package_, "#product.cab"));
  // The embedded cabinet is found both with and without the leading '#'.
  ExpectFullExtraction(CabinetSource::FromPackage(*package_, "product.cab"));
}

TEST_F(ExtractTest, EmbeddedCabinetFromAnOpenDatabase) {
  GError* error = nullptr;
  // Opened read-only. The test drops its reference with g_object_unref after the extraction
  // returns.
  LibmsiDatabase* database = libmsi_database_new(package_->c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
  ASSERT_NE(database, nullptr);
  ExpectFullExtraction(CabinetSource::FromDatabase(database, "#product.cab"));
  g_object_unref(database);
}

TEST_F(ExtractTest, ExternalCabinet) { ExpectFullExtraction(CabinetSource::FromFile(*cabinet_)); }

// The second file set holds a 5 MiB member, so between them the two sets exercise both extraction
// paths the header describes.
TEST(Extract, BothWaysGiveEveryMemberWhole) {
  for (const cabinet_test::Way& way : cabinet_test::BothWays()) {
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    const std::string cab = cabinet_test::BuildCabinet(dir, "whole.cab", way.files);
    test_support::TempDir out;
    std::vector<Extracted> extracted;
    const auto result = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), out.path(), [](const Member& m) { return Decision{Decision::Extract, m.name}; },
        &extracted);
    ASSERT_TRUE(result) << result.message;
    ASSERT_EQ(extracted.size(), way.files.size());
    for (const auto& file : way.files) EXPECT_EQ(test_support::ReadFile(out / file.id), file.contents) << file.id;
  }
}

// Each member reaches the taker whole, in cabinet order, and is the
// taker's to move; a taker's failure ends the extraction with its result
// and leaves nothing of the extraction in the folder.
TEST(Extract, BothWaysHandEachMemberWholeToTheTaker) {
  for (const cabinet_test::Way& way : cabinet_test::BothWays()) {
    SCOPED_TRACE(way.name);
    test_support::TempDir dir;
    const std::string cab = cabinet_test::BuildCabinet(dir, "taken.cab", way.files);
    test_support::TempDir out, kept;
    std::vector<std::string> taken;
    std::vector<Extracted> extracted;
    const auto result = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), out.path(), [](const Member& m) { return Decision{Decision::Extract, m.name}; },
        &extracted, [&](const Extracted& file) {
          taken.push_back(file.member.name);
          std::filesystem::rename(file.path, kept / file.member.name);
          return winhost::cabinet::CabinetResult{};
        });
    ASSERT_TRUE(result) << result.message;
    std::vector<std::string> in_order;
    for (const Extracted& file : extracted) in_order.push_back(file.member.name);
    // The taker sees members in the same order as the extracted list.
    EXPECT_EQ(taken, in_order);
    ASSERT_EQ(taken.size(), way.files.size());
    for (const auto& file : way.files) EXPECT_EQ(test_support::ReadFile(kept / file.id), file.contents) << file.id;
    EXPECT_TRUE(cabinet_test::FolderEntries(out.path()).empty());

    test_support::TempDir refused_out;
    std::size_t offered = 0;
    // This run reuses extracted from the first run, and its taker fails on the first file it is
    // offered.
    const auto refused = winhost::cabinet::ExtractMembers(
        CabinetSource::FromFile(cab), refused_out.path(),
        [](const Member& m) { return Decision{Decision::Extract, m.name}; }, &extracted,
        [&](const Extracted&) {
          ++offered;
          return winhost::cabinet::CabinetResult{1602, "stopped by the taker"};
        });
    EXPECT_EQ(refused.code, 1602u);
    EXPECT_EQ(refused.message, "stopped by the taker");
    // Only one file is offered, because the taker's failure ends the extraction at once.
    EXPECT_EQ(offered, 1u);
    // extracted is emptied on failure, even though it still held the first run's entries.
    EXPECT_TRUE(extracted.empty());
    EXPECT_TRUE(cabinet_test::FolderEntries(refused_out.path()).empty());
  }
}

// Once the writer fails (here: its taker, as a cancel does), the members
// after the ones already queued are not decompressed at all: a cancel must
// not wait for the rest of a large cabinet.
TEST(Extract, ATakersFailureStopsTheDecompression) {
  std::vector<cabinet_test::SourceFile> files;
  // Twenty-four incompressible members of 1 MiB each, 24 MiB in all; decided counts how far
  // decompression got before the failure stopped it.
  for (unsigned i = 0; i < 24; ++i) files.push_back({"m" + std::to_string(i), cabinet_test::RandomBytes(1u << 20, i)});
  test_support::TempDir dir, out;
  const std::string cab = cabinet_test::BuildCabinet(dir, "stopped.cab", files);
  std::size_t decided = 0;
  std::vector<Extracted> extracted;
  const auto result = winhost::cabinet::ExtractMembers(
      CabinetSource::FromFile(cab), out.path(),
      [&](const Member& m) {
        ++decided;
        return Decision{Decision::Extract, m.name};
      },
      &extracted, [](const Extracted&) { return winhost::cabinet::CabinetResult{1602, "cancelled while placing"}; });
  EXPECT_EQ(result.code, 1602u);
  EXPECT_EQ(result.message, "cancelled while placing");
  // At most the write queue's 8 MiB were decompressed ahead of the failure.
  EXPECT_LT(decided, files.size());
  // The files written before the failure are removed, as are any placed by the taker, which here
  // fails for every file.
  EXPECT_TRUE(cabinet_test::FolderEntries(out.path()).empty());
}

// The decision is asked once for each of the 3 members, but only "random" is extracted, under the
// new name "7"; Skip leaves the others unwritten.
TEST_F(ExtractTest, OnlyTheChosenMembersAreWritten) {
  test_support::TempDir out;
  std::vector<Extracted> extracted;
  std::vector<std::string> asked;
  const auto result = winhost::cabinet::ExtractMembers(
      CabinetSource::FromPackage(*package_, "#product.cab"), out.path(),
      [&](const Member& m) {
        asked.push_back(m.name);
        return m.name == "random" ? Decision{Decision::Extract, "7"} : Decision{Decision::Skip, ""};
      },
      &extracted);
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_EQ(extracted.size(), 1u);
  EXPECT_EQ(extracted[0].member.name, "random");
  EXPECT_EQ(cabinet_test::FolderEntries(out.path()), std::vector<std::string>{"7"});
  // RandomBytes with the same size and seed as SampleFiles regenerates the random member's
  // contents.
  EXPECT_EQ(test_support::ReadFile(out / "7"), cabinet_test::RandomBytes(300000, 7));
}

}  // namespace
