// The file-action tests' product, built with wixl and, where wixl cannot
// express it, changed through the database layer.
#include "product_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/text.h"
#include "drives/folders.h"

namespace files_test {
namespace {

// Builds the file-action tests' package with wixl from a fixed text, writing source files whose
// contents ExpectedFiles also returns, then reshapes it for the media kind: embedded or external
// cabinet, or uncompressed files laid out beside the package under long or short names, with the
// package edited through the database layer to match. Prepare opens the package read-only, reads
// its tables, and fills a FileActionContext whose tables pointer refers into the Installation it
// returns. BigContents seeds its generator with a fixed value, so every call yields the same
// 150000 bytes.
std::string BigContents() {
  std::mt19937 random(11);
  std::string data(150000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

const char* kWxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='File Actions' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='3A0E6C1B-55D2-4C9A-9E11-7F2B8C6D4E01'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='EMBED'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='Product Dir'>
     <Component Id='Main' Guid='5D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F6'>
      <File Id='longname' Name='A long name.txt' Source='src/long'/>
      <File Id='b' Name='b.txt' Source='src/b'/>
      <RegistryValue Root='HKLM' Key='Software\Tessaly Tests\File Actions' Name='InstallDir' Type='string' Value='[INSTALLDIR]'/>
      <RegistryValue Root='HKMU' Key='Software\Tessaly Tests\File Actions' Name='Count' Type='integer' Value='42'/>
     </Component>
     <Directory Id='DATA' Name='data'>
      <Component Id='Data' Guid='5D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F7'>
       <File Id='big' Name='big.bin' Source='src/big'/>
      </Component>
     </Directory>
     <Directory Id='LOGS' Name='logs'>
      <Component Id='Logs' Guid='5D1E0C2A-1B3C-4D5E-8F90-A1B2C3D4E5F8'><CreateFolder/></Component>
     </Directory>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'>
   <ComponentRef Id='Main'/><ComponentRef Id='Data'/><ComponentRef Id='Logs'/>
  </Feature>
 </Product>
</Wix>
)";

void Write(const std::string& path, const std::string& data) {
  // Creates the parent folders first, so nested paths such as src/big or PRODUC~1/data/big.bin can
  // be written directly.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test_support::WriteFile(path, data);
}

// Opens the package for a transacted write, sets summary property 15 to `words` as a 4-byte
// integer and commits; a failed ASSERT returns before Commit.
void SetWordCount(const std::string& package, int words) {
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::Transact, &error);
  ASSERT_TRUE(database) << error;
  winhost::msi::SummaryValue value;
  value.type = win::VT_I4;
  value.integer = words;
  ASSERT_EQ(database->SetSummary(15, value), 0u);
  ASSERT_EQ(database->Commit(), 0u);
}

}  // namespace

std::map<std::string, std::string> ExpectedFiles() {
  return {{"A long name.txt", "the file with a long name\n"}, {"b.txt", "bee\n"}, {"data/big.bin", BigContents()}};
}

std::string BuildProduct(const test_support::TempDir& dir, Media media) {
  const auto expected = ExpectedFiles();
  Write(dir / "src/long", expected.at("A long name.txt"));
  Write(dir / "src/b", expected.at("b.txt"));
  Write(dir / "src/big", expected.at("data/big.bin"));
  std::string wxs = kWxs;
  // Replaces the five-character placeholder EMBED; the attribute name EmbedCab differs in case, so
  // find lands on the value.
  wxs.replace(wxs.find("EMBED"), 5, media == Media::Embedded ? "yes" : "no");
  EXPECT_EQ(test_support::BuildWithWixl(dir.path(), "product", wxs), "");
  const std::string package = dir / "product.msi";
  if (media == Media::External) {
    // Cabinet entries are named by File Id, so src/long is also copied to longname before gcab
    // builds product.cab beside the package.
    const auto cab = test_support::Run(
        {"/bin/sh", "-c", "cd '" + dir.path() + "/src' && cp long longname && gcab -c -z ../product.cab longname b big"});
    EXPECT_EQ(cab.exit_code, 0) << cab.output;
  }
  if (media == Media::Uncompressed) {
    // With 0 the files are laid out under their long names below "Product Dir"; with 1, further
    // down, they are laid out under short names below PRODUC~1.
    SetWordCount(package, 0);
    for (const auto& [path, contents] : expected) Write(dir / ("Product Dir/" + path), contents);
  }
  if (media == Media::UncompressedShortNames) {
    SetWordCount(package, 1);
    // Each value is a short|long pair, and the files written below use the short halves; b.txt and
    // data have only one name.
    EditPackage(package, {"UPDATE `File` SET `FileName` = 'ALONGN~1.TXT|A long name.txt' WHERE `File` = 'longname'",
                          "UPDATE `Directory` SET `DefaultDir` = 'PRODUC~1|Product Dir' WHERE `Directory` = 'INSTALLDIR'"});
    Write(dir / "PRODUC~1/ALONGN~1.TXT", expected.at("A long name.txt"));
    Write(dir / "PRODUC~1/b.txt", expected.at("b.txt"));
    Write(dir / "PRODUC~1/data/big.bin", expected.at("data/big.bin"));
  }
  return package;
}

void EditPackage(const std::string& package, const std::vector<std::string>& statements) {
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::Transact, &error);
  ASSERT_TRUE(database) << error;
  // The first failing statement stops the edit before Commit and reports its SQL.
  for (const std::string& sql : statements) ASSERT_EQ(database->Run(sql).error, 0u) << sql;
  ASSERT_EQ(database->Commit(), 0u);
}

Installation Prepare(const std::string& package, winhost::files::ComponentAction action) {
  Installation installation;
  win::UINT error = 0;
  auto database = winhost::msi::Database::Open(package, winhost::msi::OpenMode::ReadOnly, &error);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; on
  // failure a partly filled Installation is returned.
  EXPECT_TRUE(database) << error;
  if (!database) return installation;
  std::string failure;
  installation.tables = winhost::files::ReadPackageTables(*database, &failure);
  EXPECT_TRUE(installation.tables) << failure;
  if (!installation.tables) return installation;
  auto& context = installation.context;
  context.package = package;
  context.source_folder = std::filesystem::path(package).parent_path().string();
  // Points into the PackageTables that `installation` owns through a unique_ptr, so the pointer
  // stays valid when the Installation is moved out.
  context.tables = installation.tables.get();
  context.folders = winhost::files::ResolveTargetFolders(
      installation.tables->directories, winhost::drives::DriveRoot(),
      [](std::u16string_view id) { return winhost::drives::StandardFolderPath(id, true); }, true);
  // Every component id is mapped to the same action.
  for (const auto& component : installation.tables->components) context.components[component.id] = action;
  // at() throws if the resolved folders have no INSTALLDIR.
  installation.install_dir = context.folders.at(u"INSTALLDIR");
  return installation;
}

}  // namespace files_test
