// The reinstall tests' product, built with wixl; the File table's versions
// are filled in afterwards, as a toolchain that reads version resources
// would, and the hashes kept only where the tests want them.
#include "reinstall_product.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "msi/database.h"

namespace reinstall_test {
namespace {

// All four programs take their bytes from the one source src/v2.exe, so they install identically
// and only ChangeFiles sets them apart. The single component Tools under the single feature Main
// carries every file and value. The HKMU and HKCR values land in a hive chosen by the
// installation's scope, which Values mirrors.
const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Reinstall Product' Language='1033' Version='2.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='8C2D4E6F-1A3B-4C5D-9E8F-0A1B2C3D4E51'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Reinstall Product'>
     <Component Id='Tools' Guid='8C2D4E6F-1A3B-4C5D-9E8F-0A1B2C3D4E52'>
      <File Id='old' Name='old.exe' Source='src/v2.exe'/>
      <File Id='same' Name='same.exe' Source='src/v2.exe'/>
      <File Id='new' Name='new.exe' Source='src/v2.exe'/>
      <File Id='gone' Name='gone.exe' Source='src/v2.exe'/>
      <File Id='data' Name='data.txt' Source='src/data.txt'/>
      <File Id='notes' Name='notes.txt' Source='src/notes.txt'/>
      <File Id='log' Name='log.txt' Source='src/log.txt'/>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\Reinstall' Name='Machine' Type='string' Value='machine'/>
      <RegistryValue Root='HKCU' Key='Software\Tessaly Tests\Reinstall' Name='User' Type='string' Value='user'/>
      <RegistryValue Root='HKMU' Key='Software\Tessaly Tests\Reinstall' Name='Scoped' Type='string' Value='scoped'/>
      <RegistryValue Root='HKCR' Key='TessalyReinstall.Document' Name='Classes' Type='string' Value='classes'/>
     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='Tools'/></Feature>
 </Product>
</Wix>
)";

// These are File table ids and also the base names of the installed programs. PackageFiles and
// BuildProduct both append ".exe" or match rows by these names, so the three lists must agree.
const char* kPrograms[] = {"old", "same", "new", "gone"};

// The parent folders are created first because BuildProduct writes into src/ of a freshly made
// directory.
void Write(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test_support::WriteFile(path, data);
}

}  // namespace

// `name` includes its extension, for example "v2.exe". The folder comes from REINSTALL_PROGRAMS.
std::string Program(const std::string& name) {
  return test_support::ReadFile(std::string(REINSTALL_PROGRAMS) + "/" + name);
}

// The result has seven entries: the three text files plus old.exe, same.exe, new.exe and gone.exe.
// Each of the four programs maps to the bytes of v2.exe, matching their shared Source in kWxs.
std::map<std::string, std::string> PackageFiles() {
  std::map<std::string, std::string> files{
      {"data.txt", "the product's data\n"}, {"notes.txt", "notes as shipped\n"}, {"log.txt", "log as shipped\n"}};
  for (const char* program : kPrograms) files[std::string(program) + ".exe"] = Program("v2.exe");
  return files;
}

std::string BuildProduct(const test_support::TempDir& dir) {
  const auto files = PackageFiles();
  Write(dir / "src/v2.exe", Program("v2.exe"));
  for (const char* name : {"data.txt", "notes.txt", "log.txt"}) Write(dir / ("src/" + std::string(name)), files.at(name));
  // An empty string from the build is expected. Any text it returns shows up in the failure
  // message.
  EXPECT_EQ(test_support::BuildWithWixl(dir.path(), "product", kWxs), "");
  const std::string package = dir / "product.msi";
  std::vector<std::string> edits{"DELETE FROM `MsiFileHash` WHERE `File_` = 'notes'",
                                 "DELETE FROM `MsiFileHash` WHERE `File_` = 'log'"};
  for (const char* program : kPrograms) {
    edits.push_back("UPDATE `File` SET `Version` = '2.0.0.0' WHERE `File` = '" + std::string(program) + "'");
    edits.push_back("DELETE FROM `MsiFileHash` WHERE `File_` = '" + std::string(program) + "'");
  }
  EditPackage(package, edits);
  return package;
}

// The database opens in Transact mode, so the new summary value is written only by Commit. Because
// these are ASSERT macros in a void function, a failed step returns early without committing.
void SetPackageCode(const std::string& package, const std::string& code) {
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::Transact, &error);
  ASSERT_TRUE(database) << error;
  winhost::msi::SummaryValue value;
  value.type = win::VT_LPSTR;
  // Each char is widened on its own. This is correct for ASCII text such as a braced GUID, not for
  // multibyte UTF-8.
  value.text = std::u16string(code.begin(), code.end());
  ASSERT_EQ(database->SetSummary(9, value), 0u);
  ASSERT_EQ(database->Commit(), 0u);
}

void ChangeFiles(const std::string& install_dir) {
  const auto dir = [&](const char* name) { return install_dir + "/" + name; };
  // The programs all have one size, so that only versions tell them apart.
  for (const char* other : {"v1.exe", "v2b.exe", "v3.exe"}) ASSERT_EQ(Program(other).size(), Program("v2.exe").size());
  // v2b.exe must differ in bytes from v2.exe. Otherwise same.exe, which keeps version 2 and the
  // same size, would still count as packaged.
  ASSERT_NE(Program("v2b.exe"), Program("v2.exe"));
  // Each file is left unlike its packaged bytes, which the tests assert before reinstalling.
  test_support::WriteFile(dir("old.exe"), Program("v1.exe"));
  test_support::WriteFile(dir("same.exe"), Program("v2b.exe"));
  test_support::WriteFile(dir("new.exe"), Program("v3.exe"));
  // The assertion also checks that gone.exe was installed in the first place.
  ASSERT_TRUE(std::filesystem::remove(dir("gone.exe")));
  // "THE PRODUCT'S DATA\n" has the same 19 characters as the shipped text, so only its MD5 row can
  // tell it changed.
  test_support::WriteFile(dir("data.txt"), "THE PRODUCT'S DATA\n");
  // "notes, by a user\n" keeps the 17 characters of "notes as shipped\n". Mode c, which goes by
  // size when there is no hash, therefore keeps it.
  test_support::WriteFile(dir("notes.txt"), "notes, by a user\n");
  // The log grows from 15 to 23 characters, so mode c writes it again by size.
  test_support::WriteFile(dir("log.txt"), "a log that grew longer\n");
}

// Scoped and Classes follow the scope: per_machine false puts Scoped under CurrentUser and Classes
// under CurrentUser's Software\Classes. Machine and User stay in their fixed hives either way.
std::vector<Value> Values(bool per_machine) {
  using winhost::registry::Root;
  const Root scope = per_machine ? Root::LocalMachine : Root::CurrentUser;
  const std::u16string key = u"Software\\Tessaly Tests\\Reinstall";
  return {{"Machine", Root::LocalMachine, key, u"Machine", u"machine"},
          {"User", Root::CurrentUser, key, u"User", u"user"},
          {"Scoped", scope, key, u"Scoped", u"scoped"},
          {"Classes", scope, u"Software\\Classes\\TessalyReinstall.Document", u"Classes", u"classes"}};
}

}  // namespace reinstall_test
