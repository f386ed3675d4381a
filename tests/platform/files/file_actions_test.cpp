// The file actions on wixl products: files from each kind of media land in
// their folders, reinstall modes, removal, rollback, bad names and cancel.
#include "files/file_actions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "drives/folders.h"
#include "product_fixture.h"

namespace {

using files_test::Media;
using test_support::FileExists;
using test_support::ReadFile;
using winhost::files::ComponentAction;
using winhost::files::InstallTransaction;

// The modes REINSTALLMODE letters name; the tables use valid ones only.
winhost::files::ReinstallMode ModeOf(std::u16string_view letters) {
  // A letter that is not a valid mode makes the result empty. The letter reported through
  // `unknown` is not used here; a default mode is returned so the test can go on after the EXPECT
  // failure.
  char16_t unknown = 0;
  const auto mode = winhost::files::ParseReinstallMode(letters, &unknown);
  EXPECT_TRUE(mode) << "not a reinstall mode";
  return mode.value_or(winhost::files::ReinstallMode{});
}

class FileActionsTest : public ::testing::Test {
 protected:
  FileActionsTest() : root_env_("WINHOST_ROOT", root_.path()), arch_env_("WINHOST_ARCH", "amd64") {}

  std::unique_ptr<InstallTransaction> Begin() {
    winhost::files::FileResult error;
    // EXPECT is used because the function returns the transaction. An error message is shown only
    // when Begin fails.
    auto t = InstallTransaction::Begin(&error);
    EXPECT_TRUE(t) << error.message;
    return t;
  }

  // InstallFiles and CreateFolders in one committed transaction.
  files_test::Installation Install(const std::string& package) {
    // InstallFiles runs before CreateFolders, and both must succeed before the single Commit keeps
    // their work.
    auto installation = files_test::Prepare(package, ComponentAction::Install);
    auto t = Begin();
    const auto installed = InstallFiles(installation.context, *t);
    EXPECT_TRUE(installed) << installed.message;
    const auto created = CreateFolders(installation.context, *t);
    EXPECT_TRUE(created) << created.message;
    EXPECT_TRUE(t->Commit());
    return installation;
  }

  void ExpectInstalled(const std::string& install_dir) {
    for (const auto& [path, contents] : files_test::ExpectedFiles())
      EXPECT_EQ(ReadFile(install_dir + "/" + path), contents) << path;
    EXPECT_TRUE(std::filesystem::is_directory(install_dir + "/logs"));
  }

  test_support::TempDir root_;
  test_support::TempDir source_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
};

TEST_F(FileActionsTest, EveryKindOfMediaInstallsItsFiles) {
  // Each media kind gets its own source, its own root, and a ScopedEnv that points WINHOST_ROOT at
  // that root for the round, in place of the fixture's root.
  for (Media media : {Media::Embedded, Media::External, Media::Uncompressed, Media::UncompressedShortNames}) {
    test_support::TempDir source;
    test_support::TempDir root;
    test_support::ScopedEnv root_env("WINHOST_ROOT", root.path());
    const auto installation = Install(files_test::BuildProduct(source, media));
    EXPECT_EQ(installation.install_dir, root.path() + "/drive_c/Program Files (x86)/Product Dir");
    ExpectInstalled(installation.install_dir);
  }
}

TEST_F(FileActionsTest, RemovalTakesFilesAndTheFoldersTheyLeaveEmpty) {
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  const auto installation = Install(package);
  // A file the package did not install is put in data, so RemoveFolders must keep data and every
  // folder above it.
  test_support::WriteFile(installation.install_dir + "/data/user-notes.txt", "mine");
  auto removal = files_test::Prepare(package, ComponentAction::Remove);
  auto t = Begin();
  ASSERT_TRUE(RemoveFiles(removal.context, *t));
  ASSERT_TRUE(RemoveFolders(removal.context, *t));
  ASSERT_TRUE(t->Commit());
  EXPECT_FALSE(FileExists(installation.install_dir + "/b.txt"));
  EXPECT_FALSE(FileExists(installation.install_dir + "/logs"));
  EXPECT_EQ(ReadFile(installation.install_dir + "/data/user-notes.txt"), "mine");  // not ours: stays, and so its folders
  std::filesystem::remove(installation.install_dir + "/data/user-notes.txt");

  // Once the user's file is gone, a second RemoveFolders with the same context removes the install
  // folder. The parent Program Files (x86) folder stays.
  auto again = Begin();
  ASSERT_TRUE(RemoveFolders(removal.context, *again));
  ASSERT_TRUE(again->Commit());
  EXPECT_FALSE(FileExists(installation.install_dir));
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() + "/drive_c/Program Files (x86)"));
}

struct ReinstallCase {
  const char16_t* mode;
  bool deleted_comes_back;
  // A file rewritten with the same size but other bytes.
  bool changed_is_rewritten;  // same size, other bytes
  // A file rewritten with a different size.
  bool resized_is_rewritten;
};

// Each mode is checked on three damaged files: b.txt deleted, "A long name.txt" overwritten with
// 'x' at the same size, and data/big.bin given other contents of another size. vamus rewrites all
// three, c rewrites the missing file and the resized one, and omus and p rewrite only the missing
// file.
TEST_F(FileActionsTest, ReinstallModesDecideWhatIsRewritten) {
  const ReinstallCase cases[] = {
      {u"vamus", true, true, true},
      {u"omus", true, false, false},
      {u"c", true, false, true},
      {u"p", true, false, false},
  };
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  for (const ReinstallCase& c : cases) {
    // Each case installs again over the previous case's files, which resets the damage before new
    // damage is applied.
    const auto installation = Install(package);
    const std::string dir = installation.install_dir;
    std::filesystem::remove(dir + "/b.txt");
    test_support::WriteFile(dir + "/A long name.txt", std::string(files_test::ExpectedFiles()["A long name.txt"].size(), 'x'));
    test_support::WriteFile(dir + "/data/big.bin", "short");
    auto reinstall = files_test::Prepare(package, ComponentAction::Install);
    reinstall.context.reinstall = ModeOf(c.mode);
    auto t = Begin();
    ASSERT_TRUE(InstallFiles(reinstall.context, *t));
    ASSERT_TRUE(t->Commit());
    const auto expected = files_test::ExpectedFiles();
    // The char16_t letters are narrowed one by one into a std::string for the failure message.
    // This is enough for the ASCII mode letters.
    const std::string mode(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode));
    EXPECT_EQ(FileExists(dir + "/b.txt"), c.deleted_comes_back) << mode;
    EXPECT_EQ(ReadFile(dir + "/A long name.txt") == expected.at("A long name.txt"), c.changed_is_rewritten) << mode;
    EXPECT_EQ(ReadFile(dir + "/data/big.bin") == expected.at("data/big.bin"), c.resized_is_rewritten) << mode;
  }
}

TEST_F(FileActionsTest, RollbackAfterInstallFilesRestoresTheMachine) {
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  auto installation = files_test::Prepare(package, ComponentAction::Install);
  std::filesystem::create_directories(installation.install_dir);
  test_support::WriteFile(installation.install_dir + "/b.txt", "the user's own b");
  {
    auto t = Begin();
    ASSERT_TRUE(InstallFiles(installation.context, *t));
    ASSERT_TRUE(CreateFolders(installation.context, *t));
    EXPECT_EQ(ReadFile(installation.install_dir + "/b.txt"), "bee\n");
    // The rollback must restore the user's own b.txt and remove the folders and files this
    // transaction created.
    ASSERT_TRUE(t->Rollback());  // as when a later action fails
  }
  EXPECT_EQ(ReadFile(installation.install_dir + "/b.txt"), "the user's own b");
  EXPECT_FALSE(FileExists(installation.install_dir + "/data"));
  EXPECT_FALSE(FileExists(installation.install_dir + "/logs"));
  EXPECT_FALSE(FileExists(installation.install_dir + "/A long name.txt"));
}

TEST_F(FileActionsTest, DamagedCabinetFailsWith1603AndRollsBack) {
  const std::string package = files_test::BuildProduct(source_, Media::External);
  std::string cab = ReadFile(source_ / "product.cab");
  // XOR with 0x55 always changes the byte, at 100 bytes from the end. The cabinet must therefore
  // be at least 100 bytes long.
  cab[cab.size() - 100] ^= 0x55;
  test_support::WriteFile(source_ / "product.cab", cab);
  auto installation = files_test::Prepare(package, ComponentAction::Install);
  auto t = Begin();
  const auto outcome = InstallFiles(installation.context, *t);
  EXPECT_EQ(outcome.code, 1603u);
  // The failure message must name the damaged cabinet.
  EXPECT_NE(outcome.message.find("product.cab"), std::string::npos) << outcome.message;
  ASSERT_TRUE(t->Rollback());
  EXPECT_FALSE(FileExists(installation.install_dir));
}

TEST_F(FileActionsTest, NamesThatLeaveTheirFolderWriteNothing) {
  // The names are a Windows relative climb, a POSIX relative climb, a POSIX absolute path, a drive
  // path, and a short|long pair whose long part climbs.
  const char* names[] = {"..\\..\\escaped.txt", "../escaped.txt", "/tmp/escaped.txt", "C:\\escaped.txt",
                         "SHORT.TXT|..\\escaped.txt"};
  for (const char* name : names) {
    test_support::TempDir source;
    const std::string package = files_test::BuildProduct(source, Media::Embedded);
    files_test::EditPackage(package, {"UPDATE `File` SET `FileName` = '" + std::string(name) + "' WHERE `File` = 'b'"});
    auto installation = files_test::Prepare(package, ComponentAction::Install);
    auto t = Begin();
    const auto outcome = InstallFiles(installation.context, *t);
    EXPECT_EQ(outcome.code, 1603u) << name;
    ASSERT_TRUE(t->Rollback());
    // Each place a name could reach is checked after the rollback.
    EXPECT_FALSE(FileExists(root_.path() + "/drive_c/Program Files (x86)/escaped.txt")) << name;
    EXPECT_FALSE(FileExists("/tmp/escaped.txt")) << name;
    EXPECT_FALSE(FileExists(root_.path() + "/drive_c/escaped.txt")) << name;
  }
}

TEST_F(FileActionsTest, RemoveFileRowsMatchPatternsOnRemoval) {
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  files_test::EditPackage(package, {
      "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
      "VALUES ('logs', 'Logs', 'LOGS~1.LOG|*.log', 'LOGS', 2)",
  });
  const auto installation = Install(package);
  test_support::WriteFile(installation.install_dir + "/logs/run.log", "1");
  test_support::WriteFile(installation.install_dir + "/logs/RUN2.LOG", "2");
  test_support::WriteFile(installation.install_dir + "/logs/keep.txt", "3");
  auto removal = files_test::Prepare(package, ComponentAction::Remove);
  auto t = Begin();
  ASSERT_TRUE(RemoveFiles(removal.context, *t));
  ASSERT_TRUE(RemoveFolders(removal.context, *t));
  ASSERT_TRUE(t->Commit());
  EXPECT_FALSE(FileExists(installation.install_dir + "/logs/run.log"));
  // RUN2.LOG is removed as well, so the pattern matches regardless of case. keep.txt does not
  // match and stays.
  EXPECT_FALSE(FileExists(installation.install_dir + "/logs/RUN2.LOG"));
  EXPECT_EQ(ReadFile(installation.install_dir + "/logs/keep.txt"), "3");
}

TEST_F(FileActionsTest, CancelDuringInstallFilesGives1602) {
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  auto installation = files_test::Prepare(package, ComponentAction::Install);
  int files = 0;
  // The first call gives 1 < 2, which is true, so installation goes on. The second gives 2 < 2,
  // which is false, so installation is cancelled after the first file.
  installation.context.on_file = [&](const std::u16string&) { return ++files < 2; };
  auto t = Begin();
  // 1602 is the installer's code for a cancelled installation.
  EXPECT_EQ(InstallFiles(installation.context, *t).code, 1602u);
  ASSERT_TRUE(t->Rollback());
  EXPECT_FALSE(FileExists(installation.install_dir));
}

TEST_F(FileActionsTest, AdministrativeImageLaysOutFilesAndAPackageAndNothingElse) {
  const std::string package = files_test::BuildProduct(source_, Media::Embedded);
  // No component action is asked for: the layout itself decides what is copied.
  auto installation = files_test::Prepare(package, ComponentAction::None);
  test_support::TempDir image;
  auto t = Begin();
  const auto outcome = LayOutAdministrativeImage(installation.context, image.path(), *t);
  ASSERT_TRUE(outcome) << outcome.message;
  ASSERT_TRUE(t->Commit());
  for (const auto& [path, contents] : files_test::ExpectedFiles())
    EXPECT_EQ(ReadFile(image / ("Product Dir/" + path)), contents) << path;
  ASSERT_TRUE(FileExists(image / "product.msi"));
  win::UINT error = 0;
  auto copy = winhost::msi::Database::Open(image / "product.msi", winhost::msi::OpenMode::ReadOnly, &error);
  ASSERT_TRUE(copy);
  // Summary property 15 of the copied package must hold kAdministrativeImage.
  EXPECT_EQ(copy->Summary(15).integer, winhost::files::kAdministrativeImage);
  EXPECT_FALSE(FileExists(root_.path() + "/drive_c"));

  // The image is a source: installing from it copies the uncompressed files.
  auto from_image = files_test::Prepare(image / "product.msi", ComponentAction::Install);
  auto t2 = Begin();
  const auto installed = InstallFiles(from_image.context, *t2);
  ASSERT_TRUE(installed) << installed.message;
  ASSERT_TRUE(t2->Commit());
  for (const auto& [path, contents] : files_test::ExpectedFiles())
    EXPECT_EQ(ReadFile(from_image.install_dir + "/" + path), contents) << path;
}

// ReinstallRewrites decides from the mode and the installed file's facts alone; PackageFile is
// left at its default. a and A both force a rewrite. omus rewrites only a missing file. c rewrites
// when the size differs. p does not rewrite an existing file with a wrong size. An empty mode
// still rewrites a missing file.
TEST(ReinstallRewrites, Table) {
  struct Case {
    const char16_t* mode;
    bool exists, size_matches, rewrites;
  } cases[] = {
      {u"a", true, true, true},   {u"A", true, true, true},   {u"omus", true, true, false},
      {u"omus", false, true, true}, {u"c", true, false, true}, {u"c", true, true, false},
      {u"p", true, false, false}, {u"", false, false, true},
  };
  for (const auto& c : cases) {
    winhost::files::InstalledFile installed;
    installed.exists = c.exists;
    installed.size_matches = c.size_matches;
    EXPECT_EQ(winhost::files::ReinstallRewrites(ModeOf(c.mode), winhost::files::PackageFile{}, installed), c.rewrites);
  }
}

}  // namespace
