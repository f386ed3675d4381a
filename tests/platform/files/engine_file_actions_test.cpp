// The file actions as the engine runs them: a real session over a wixl
// product, costed by the engine, then the actions and the end of the
// installation's transaction.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "engine/action_files.h"
#include "engine/costing.h"
#include "engine/session.h"
#include "engine/standard_properties.h"
#include "registry/keys.h"
#include "product_fixture.h"

namespace {

namespace engine = winhost::engine;
using test_support::FileExists;
using test_support::ReadFile;

// root_ is declared before root_env_, so root_.path() is valid when the constructor's initializer
// list sets WINHOST_ROOT.
class EngineFileActionsTest : public ::testing::Test {
 protected:
  EngineFileActionsTest() : root_env_("WINHOST_ROOT", root_.path()), arch_env_("WINHOST_ARCH", "amd64") {
    // Both sessions in a test open this one package, which is built with the cabinet embedded.
    package_ = files_test::BuildProduct(source_, files_test::Media::Embedded);
  }

  // A run as MsiInstallProductW makes it, with the execute side costed.
  std::shared_ptr<engine::Session> Costed(const std::vector<std::pair<std::u16string, std::u16string>>& properties) {
    win::UINT error = 0;
    auto run = std::make_shared<engine::InstallRun>();
    run->package = engine::Package::Open(package_, &error);
    EXPECT_TRUE(run->package) << error;
    run->package_path = common::FromUtf8(package_);
    engine::SessionSettings settings;
    settings.package_path = run->package_path;
    // Machine properties are set first so the caller's properties can override them. Folder
    // properties are computed afterwards, so they see the caller's values, such as TARGETDIR in
    // the administrative test.
    engine::SetMachineProperties(run->initial, settings);
    for (const auto& [name, value] : properties) run->initial.Set(name, value);
    engine::SetFolderProperties(run->initial);
    auto session = std::make_shared<engine::Session>(run, engine::LogSide::Server);
    // The session gets its own copy of the run's initial properties.
    session->Props() = run->initial;
    // Costing must succeed before any file action runs on the returned session.
    EXPECT_EQ(engine::CostFinalize(*session), 0u);
    return session;
  }

  // Every component's action is overwritten while states_lock is held. The removal tests pass 2,
  // the absent state, so every component is set to be removed.
  void SetAllComponents(engine::Session& session, int action) {
    std::lock_guard guard(session.states_lock);
    for (auto& [name, state] : session.components) state.action = action;
  }

  std::string InstallDir() const { return root_.path() + "/drive_c/Program Files (x86)/Product Dir"; }

  test_support::TempDir root_;
  test_support::TempDir source_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
  std::string package_;
};

TEST_F(EngineFileActionsTest, InstallThenRemoveThroughTheSession) {
  auto install = Costed({});
  ASSERT_EQ(engine::CreateFoldersAction(*install), 0u);
  ASSERT_EQ(engine::InstallFilesAction(*install), 0u);
  // Passing true ends the transaction successfully, which keeps the changes.
  ASSERT_EQ(engine::FinishFileChanges(install->Run(), true), 0u);
  for (const auto& [path, contents] : files_test::ExpectedFiles())
    EXPECT_EQ(ReadFile(InstallDir() + "/" + path), contents) << path;
  EXPECT_TRUE(std::filesystem::is_directory(InstallDir() + "/logs"));

  // This is a new session over the same package. REMOVE=ALL together with the forced absent
  // actions makes the remove actions take everything back out.
  auto removal = Costed({{u"REMOVE", u"ALL"}});
  SetAllComponents(*removal, 2);
  ASSERT_EQ(engine::RemoveFilesAction(*removal), 0u);
  ASSERT_EQ(engine::RemoveFoldersAction(*removal), 0u);
  ASSERT_EQ(engine::FinishFileChanges(removal->Run(), true), 0u);
  EXPECT_FALSE(FileExists(InstallDir()));
}

TEST_F(EngineFileActionsTest, RegistryValuesAreWrittenFormattedAndRemoved) {
  const std::u16string key = u"Software\\Tessaly Tests\\File Actions";
  for (const bool per_machine : {true, false}) {
    // The first round is per-machine and the second per-user. The per-user round starts after the
    // first round has already removed its values.
    auto install = Costed({{u"ALLUSERS", per_machine ? u"1" : u""}});
    ASSERT_EQ(engine::WriteRegistryValuesAction(*install), 0u);
    ASSERT_EQ(engine::FinishFileChanges(install->Run(), true), 0u);
    winhost::registry::Value value;
    // InstallDir is always under LocalMachine, and its text must equal the INSTALLDIR property
    // after formatting. Count is written under the root that ALLUSERS selects.
    ASSERT_EQ(winhost::registry::GetValue(winhost::registry::Root::LocalMachine, key, u"InstallDir", &value), 0u);
    EXPECT_EQ(value.text, install->Property(u"INSTALLDIR"));
    const auto scope = per_machine ? winhost::registry::Root::LocalMachine : winhost::registry::Root::CurrentUser;
    ASSERT_EQ(winhost::registry::GetValue(scope, key, u"Count", &value), 0u) << per_machine;
    EXPECT_EQ(value.type, winhost::registry::REG_DWORD);
    EXPECT_EQ(value.number, 42u);

    auto removal = Costed({{u"ALLUSERS", per_machine ? u"1" : u""}, {u"REMOVE", u"ALL"}});
    SetAllComponents(*removal, 2);
    ASSERT_EQ(engine::RemoveRegistryValuesAction(*removal), 0u);
    ASSERT_EQ(engine::FinishFileChanges(removal->Run(), true), 0u);
    EXPECT_NE(winhost::registry::GetValue(winhost::registry::Root::LocalMachine, key, u"InstallDir", &value), 0u);
    EXPECT_NE(winhost::registry::GetValue(scope, key, u"Count", &value), 0u);
  }
}

TEST_F(EngineFileActionsTest, FailedInstallationLeavesTheMachineAsItWas) {
  // A file that was already there with other contents must be restored by the rollback.
  std::filesystem::create_directories(InstallDir());
  test_support::WriteFile(InstallDir() + "/b.txt", "before");
  auto install = Costed({});
  ASSERT_EQ(engine::InstallFilesAction(*install), 0u);
  ASSERT_EQ(engine::WriteRegistryValuesAction(*install), 0u);
  EXPECT_EQ(ReadFile(InstallDir() + "/b.txt"), "bee\n");
  // A later action failed: the installation ends unsuccessfully.
  ASSERT_EQ(engine::FinishFileChanges(install->Run(), false), 0u);
  EXPECT_EQ(ReadFile(InstallDir() + "/b.txt"), "before");
  EXPECT_FALSE(FileExists(InstallDir() + "/data"));
  EXPECT_FALSE(winhost::registry::KeyExists(winhost::registry::Root::LocalMachine, u"Software\\Tessaly Tests"));
  EXPECT_EQ(engine::FinishFileChanges(install->Run(), false), 0u);  // nothing left to end
}

TEST_F(EngineFileActionsTest, FolderNamesThatClimbOutWriteNothing) {
  // The three spellings use backslashes, forward slashes, and the short|long form with a climbing
  // long part.
  for (const char* name : {"..\\..\\..\\escaped", "../../../escaped", "SHORT|..\\..\\..\\escaped"}) {
    // The package is edited in place, so each round overwrites the same DATA row.
    files_test::EditPackage(package_, {"UPDATE `Directory` SET `DefaultDir` = '" + std::string(name) +
                                       "' WHERE `Directory` = 'DATA'"});
    auto install = Costed({});
    // The action fails with 1603 before writing anything. The checks below run before
    // FinishFileChanges, so a rollback cannot hide a file that escaped.
    EXPECT_EQ(engine::InstallFilesAction(*install), 1603u) << name;
    EXPECT_FALSE(FileExists(root_.path() + "/escaped")) << name;  // before any rollback could hide it
    EXPECT_FALSE(FileExists(InstallDir())) << name;
    EXPECT_EQ(engine::FinishFileChanges(install->Run(), false), 0u);
  }
}

TEST_F(EngineFileActionsTest, ReinstallPutsBackADeletedFile) {
  auto install = Costed({});
  ASSERT_EQ(engine::InstallFilesAction(*install), 0u);
  ASSERT_EQ(engine::FinishFileChanges(install->Run(), true), 0u);
  std::filesystem::remove(InstallDir() + "/b.txt");
  // The deleted file must come back under REINSTALL=ALL with mode vamus.
  auto repair = Costed({{u"REINSTALL", u"ALL"}, {u"REINSTALLMODE", u"vamus"}});
  ASSERT_EQ(engine::InstallFilesAction(*repair), 0u);
  ASSERT_EQ(engine::FinishFileChanges(repair->Run(), true), 0u);
  EXPECT_EQ(ReadFile(InstallDir() + "/b.txt"), "bee\n");
}

TEST_F(EngineFileActionsTest, AdministrativeInstallLaysOutAnImageAtTargetDir) {
  test_support::TempDir image;
  // ACTION=ADMIN with TARGETDIR set to the image folder makes the actions lay out an image there
  // instead of installing under drive_c.
  auto admin = Costed({{u"ACTION", u"ADMIN"}, {u"TARGETDIR", common::FromUtf8(image.path())}});
  // This action places product.msi in the image. InstallFilesAction then copies the files under
  // Product Dir.
  ASSERT_EQ(engine::InstallAdminPackageAction(*admin), 0u);
  ASSERT_EQ(engine::InstallFilesAction(*admin), 0u);
  ASSERT_EQ(engine::FinishFileChanges(admin->Run(), true), 0u);
  EXPECT_EQ(ReadFile(image / "Product Dir/b.txt"), "bee\n");
  EXPECT_TRUE(FileExists(image / "product.msi"));
  EXPECT_FALSE(FileExists(root_.path() + "/drive_c/Program Files (x86)/Product Dir"));
}

}  // namespace
