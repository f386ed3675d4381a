// Reinstallations of an installed wixl product after its files and values
// were changed: what each REINSTALLMODE writes again, when the cached
// package is replaced, and a mode that is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "common/text.h"
#include "registry/products.h"
#include "reinstall_product.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
using common::FromUtf8;
using test_support::FileExists;
using test_support::ReadFile;
using Names = std::set<std::string>;

// Each test gets its own temporary dir_, and the environment points winhost at a machine tree
// inside it. The members are declared with dir_ before the ScopedEnv members. That order is
// needed, because the constructor's initializer reads dir_ / "machine".
class ReinstallTest : public ::testing::Test {
 protected:
  ReinstallTest()
      : root_env_("WINHOST_ROOT", dir_ / "machine"), arch_env_("WINHOST_ARCH", "amd64"), ui_env_("WINHOST_UI", "script") {}

  // A new machine and a newly built package, installed unless this is to
  // be the first installation.
  void InstallFresh(bool per_machine = true, bool installed = true) {
    // Wiping the machine tree removes the previous case's installation, including its cached
    // package under drive_c/windows/Installer.
    std::filesystem::remove_all(dir_ / "machine");
    // Replacing source_ frees the previous case's TempDir, so each case builds from a new source
    // folder.
    source_ = std::make_unique<test_support::TempDir>();
    package_ = reinstall_test::BuildProduct(*source_);
    // The scope prefix is placed before every command line that Install runs.
    scope_ = per_machine ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
    if (!installed) return;
    // ASSERT returns early from this void method. A failed first install therefore stops the case
    // before Install runs.
    ASSERT_EQ(Install(""), 0u);
  }

  // Files as an installation would have left them, for a first install
  // that finds them there.
  void PlacePackageFiles() const {
    std::filesystem::create_directories(InstallDir());
    // The directory is created first because, on a first install, no installation has made it yet.
    for (const auto& [name, bytes] : reinstall_test::PackageFiles()) test_support::WriteFile(InstallDir() + "/" + name, bytes);
  }

  unsigned Install(const std::string& command_line) {
    // The UI level is set on every call, so each installation runs with no interface.
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    return win::MsiInstallProductW(FromUtf8(package_).c_str(), FromUtf8(scope_ + command_line).c_str());
  }

  // An installation with a verbose log written to `log`.
  unsigned InstallLogged(const std::string& command_line, const std::string& log) {
    // The log is written to `log` with each line flushed as it is written. Because APPEND is not
    // set, each call starts a new log.
    win::MsiEnableLogW(win::INSTALLLOGMODE_VERBOSE | win::INSTALLLOGMODE_USER, FromUtf8(log).c_str(),
                       win::INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
    const unsigned result = Install(command_line);
    // Afterwards logging is reset to user messages with no file, so later Install calls do not
    // write to `log`.
    win::MsiEnableLogW(win::INSTALLLOGMODE_USER, nullptr, win::INSTALLLOGATTRIBUTES_APPEND);
    return result;
  }

  // The files land under Program Files (x86) because ProgramFilesFolder is the 32-bit program
  // folder on an amd64 machine.
  std::string InstallDir() const { return dir_ / "machine/drive_c/Program Files (x86)/Reinstall Product"; }

  // Files whose bytes are the package's.
  Names FilesAsPackaged() const {
    Names names;
    for (const auto& [name, bytes] : reinstall_test::PackageFiles())
      if (FileExists(InstallDir() + "/" + name) && ReadFile(InstallDir() + "/" + name) == bytes) names.insert(name);
    return names;
  }

  // The Machine value deleted, the others changed.
  void ChangeValues(bool per_machine) {
    for (const auto& value : reinstall_test::Values(per_machine)) {
      if (value.name == "Machine") {
        // The result is ignored because on a first install the value does not exist yet.
        registry::DeleteValue(value.root, value.key, value.value_name);  // absent already on a new machine
        continue;
      }
      ASSERT_EQ(registry::SetValue(value.root, value.key, value.value_name, registry::Value::String(u"changed")), 0u);
    }
  }

  Names ValuesAsPackaged(bool per_machine) const {
    Names names;
    for (const auto& value : reinstall_test::Values(per_machine)) {
      registry::Value found;
      // Only the text is compared, so a value that was changed or removed is left out of the
      // result.
      if (registry::GetValue(value.root, value.key, value.value_name, &found) == 0 && found.text == value.installed)
        names.insert(value.name);
    }
    return names;
  }

  // Exactly one registered product is expected. When none is found, the result is nullopt, and
  // CachedPackage then returns an empty string.
  std::optional<registry::Product> Product() const {
    std::vector<registry::Product> products;
    EXPECT_EQ(registry::ReadProducts(&products), 0u);
    EXPECT_EQ(products.size(), 1u);
    return products.empty() ? std::nullopt : std::optional(products[0]);
  }

  std::string CachedPackage() const {
    const auto product = Product();
    return product ? common::ToUtf8(product->Property(registry::product_property::kLocalPackage)) : std::string();
  }

  // The entries of the machine's Installer folder are counted, so an extra or leftover cached copy
  // would show up.
  std::size_t CachedPackageCount() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(dir_ / "machine/drive_c/windows/Installer"))
      ++count;
    return count;
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv root_env_;
  test_support::ScopedEnv arch_env_;
  test_support::ScopedEnv ui_env_;
  std::unique_ptr<test_support::TempDir> source_;
  std::string package_;
  std::string scope_;
};

// With the files as ChangeFiles leaves them, each mode decides differently. p writes only the
// missing gone.exe. o adds old.exe (1 < 2) and data.txt (MD5 differs). e adds same.exe (equal
// version). d swaps same.exe for new.exe. c goes by hash or size, so it takes data.txt and
// log.txt, and the programs of equal size stay. Uppercase letters count the same as lowercase.
TEST_F(ReinstallTest, EachModeWritesItsFilesAgain) {
  const Names all{"old.exe", "same.exe", "new.exe", "gone.exe", "data.txt", "notes.txt", "log.txt"};
  const Names older{"old.exe", "gone.exe", "data.txt"};
  struct Case {
    const char* command_line;
    Names as_packaged;
    bool first_install = false;
  } cases[] = {
      {"REINSTALL=ALL REINSTALLMODE=p", {"gone.exe"}},
      {"REINSTALL=ALL REINSTALLMODE=o", older},
      {"REINSTALL=ALL REINSTALLMODE=e", {"old.exe", "same.exe", "gone.exe", "data.txt"}},
      {"REINSTALL=ALL REINSTALLMODE=d", {"old.exe", "new.exe", "gone.exe", "data.txt"}},
      {"REINSTALL=ALL REINSTALLMODE=c", {"gone.exe", "data.txt", "log.txt"}},
      {"REINSTALL=ALL REINSTALLMODE=a", all},
      {"REINSTALL=ALL REINSTALLMODE=vamus", all},
      {"REINSTALL=ALL REINSTALLMODE=omus", older},
      {"REINSTALL=ALL REINSTALLMODE=OMUS", older},
      {"REINSTALL=ALL", older},  // "omus"
      // A first install writes every file over what it finds.
      {"", all, true},
      {"REINSTALLMODE=p", all, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_install ? "first install: " : "") + c.command_line);
    InstallFresh(true, !c.first_install);
    // The packaged files are placed before they are changed, so the first install finds edited
    // copies where it writes.
    if (c.first_install) PlacePackageFiles();
    reinstall_test::ChangeFiles(InstallDir());
    // All seven files must start out different from the package. Otherwise a file could pass
    // without being written again.
    ASSERT_EQ(FilesAsPackaged(), Names{});
    ASSERT_EQ(Install(c.command_line), 0u);
    EXPECT_EQ(FilesAsPackaged(), c.as_packaged);
  }
}

TEST_F(ReinstallTest, TheLogSaysWhyEachFileIsWrittenAgainOrKept) {
  InstallFresh();
  reinstall_test::ChangeFiles(InstallDir());
  const std::string log = dir_ / "repair.log";
  ASSERT_EQ(InstallLogged("REINSTALL=ALL", log), 0u);
  const std::string text = ReadFile(log);
  struct Case {
    const char* file;
    const char* line;
  } cases[] = {
      {"old.exe", " written again: the version on disk, 1.0.0.0, is older than the package's, 2.0.0.0."},
      {"same.exe", " kept: the version on disk, 2.0.0.0, is the same as the package's, 2.0.0.0."},
      {"new.exe", " kept: the version on disk, 3.0.0.0, is newer than the package's, 2.0.0.0."},
      {"gone.exe", " written again: it is missing."},
      {"data.txt", " written again: its MD5 differs from the package's."},
      {"notes.txt", " kept: it has no version and the package no hash of it, so changes to it are kept."},
  };
  for (const Case& c : cases) {
    // Each expected line begins with the full installed path of the file.
    const std::string line = "Reinstall: " + InstallDir() + "/" + c.file + c.line;
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Per machine, m covers HKLM, which also receives Scoped and Classes. Per user, those two move to
// HKCU, so m keeps only Machine and U takes the rest. pa has no registry letter and writes no
// value.
TEST_F(ReinstallTest, RegistryValuesOfTheHivesTheModeNames) {
  const Names all{"Machine", "User", "Scoped", "Classes"};
  struct Case {
    bool per_machine;
    const char* command_line;
    Names as_packaged;
    bool first_install = false;
  } cases[] = {
      {true, "REINSTALL=ALL REINSTALLMODE=m", {"Machine", "Scoped", "Classes"}},
      {true, "REINSTALL=ALL REINSTALLMODE=u", {"User"}},
      {true, "REINSTALL=ALL REINSTALLMODE=pa", {}},
      {true, "REINSTALL=ALL", all},
      {true, "", all, true},
      {false, "REINSTALLMODE=p", all, true},
      {false, "REINSTALL=ALL REINSTALLMODE=m", {"Machine"}},
      {false, "REINSTALL=ALL REINSTALLMODE=U", {"User", "Scoped", "Classes"}},
      {false, "REINSTALL=ALL REINSTALLMODE=vamus", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_install ? "first install " : "") + (c.per_machine ? "per machine: " : "per user: ") +
                 c.command_line);
    InstallFresh(c.per_machine, !c.first_install);
    // On a first install the values do not exist yet, so this check applies only after an
    // installation.
    if (!c.first_install) {
      ASSERT_EQ(ValuesAsPackaged(c.per_machine), all);
    }
    ChangeValues(c.per_machine);
    ASSERT_EQ(ValuesAsPackaged(c.per_machine), Names{});
    ASSERT_EQ(Install(c.command_line), 0u);
    EXPECT_EQ(ValuesAsPackaged(c.per_machine), c.as_packaged);
    // Values left alone keep what they were changed to.
    registry::Value user;
    EXPECT_EQ(registry::GetValue(registry::Root::CurrentUser, u"Software\\Tessaly Tests\\Reinstall", u"User", &user), 0u);
    if (!c.as_packaged.count("User")) {
      EXPECT_EQ(common::ToUtf8(user.text), "changed");
    }
  }
}

// v replaces the cached package by a fresh copy of the package being run
// (here edited since the first installation); without v the cache stays,
// unless the package code changed, and a failed reinstall puts the old one
// back.
TEST_F(ReinstallTest, OnlyVReplacesTheCachedPackage) {
  // fail_after_registering adds a type 19 custom action, which ends the installation with its
  // Target text as the error, giving 1603. In that case the earlier cached package must come back
  // unchanged. A new package code recaches even without v.
  struct Case {
    const char* command_line;
    bool fail_after_registering;
    unsigned result;
    bool recached;
    bool new_package_code = false;
  } cases[] = {
      {"REINSTALL=ALL REINSTALLMODE=omus", false, 0, false},
      {"REINSTALL=ALL", false, 0, false},
      {"REINSTALL=ALL REINSTALLMODE=vomus", false, 0, true},
      {"REINSTALL=ALL REINSTALLMODE=VAMUS", false, 0, true},
      {"REINSTALL=ALL REINSTALLMODE=vamus", true, 1603, false},
      {"REINSTALL=ALL REINSTALLMODE=omus", false, 0, true, true},
      {"REINSTALL=ALL REINSTALLMODE=vamus", true, 1603, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.new_package_code ? "another package code: " : "") + c.command_line);
    InstallFresh();
    const std::string cached = CachedPackage();
    const std::string first = ReadFile(cached);
    ASSERT_EQ(first, ReadFile(package_));
    // The extra property makes the package's bytes differ from the cached copy, which the ASSERT
    // checks. That difference is what lets recaching be seen.
    std::vector<std::string> edits{"INSERT INTO `Property` (`Property`, `Value`) VALUES ('EDITED', '1')"};
    if (c.fail_after_registering) {
      edits.push_back("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
                      "VALUES ('Fail', 19, '', 'Stopped on purpose.')");
      edits.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('Fail', 6550)");
    }
    reinstall_test::EditPackage(package_, edits);
    if (c.new_package_code) reinstall_test::SetPackageCode(package_, "{4B7C1D2E-3F40-4A5B-8C6D-7E8F9A0B1C2D}");
    ASSERT_NE(ReadFile(package_), first);

    EXPECT_EQ(Install(c.command_line), c.result);
    // The cached path stays the same. Only its contents may be replaced.
    EXPECT_EQ(CachedPackage(), cached);
    EXPECT_EQ(ReadFile(cached), c.recached ? ReadFile(package_) : first);
    EXPECT_EQ(CachedPackageCount(), 1u);
  }
}

TEST_F(ReinstallTest, UnknownModeLetterFailsAndChangesNothing) {
  struct Case {
    const char* command_line;
    const char* package_mode;  // REINSTALLMODE in the package's Property table
  } cases[] = {
      {"REINSTALL=ALL REINSTALLMODE=omusz", nullptr},
      {"REINSTALL=ALL REINSTALLMODE=vamus!", nullptr},
      {"REINSTALLMODE=q", nullptr},
      {"REINSTALL=ALL", "x"},
  };
  // The same log path serves every case. Each logged install starts it afresh, so the search reads
  // only the current case.
  const std::string log = dir_ / "install.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    InstallFresh();
    reinstall_test::ChangeFiles(InstallDir());
    ChangeValues(true);
    const std::string cached = ReadFile(CachedPackage());
    // With no REINSTALLMODE on the command line, the letter comes from the package's Property
    // table instead.
    if (c.package_mode)
      reinstall_test::EditPackage(package_, {"INSERT INTO `Property` (`Property`, `Value`) VALUES ('REINSTALLMODE', '" +
                                             std::string(c.package_mode) + "')"});
    EXPECT_EQ(InstallLogged(c.command_line, log), 1603u);

    // Files, values and the cached package must all be exactly as ChangeFiles, ChangeValues and
    // the first install left them.
    EXPECT_NE(ReadFile(log).find("is not a reinstall mode"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(FilesAsPackaged(), Names{});
    EXPECT_EQ(ValuesAsPackaged(true), Names{});
    EXPECT_EQ(ReadFile(CachedPackage()), cached);
  }
}

}  // namespace
