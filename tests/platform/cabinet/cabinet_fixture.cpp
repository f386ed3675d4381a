// Test packages and cabinets, made with the real tools at test time.
#include "cabinet_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace cabinet_test {

// Each byte is the low 8 bits of one mt19937 output. A fixed seed gives the same bytes on every
// run, so tests can regenerate expected contents instead of storing them.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

std::vector<SourceFile> SampleFiles() {
  std::string repetitive;
  // 4000 numbered lines, at least 104000 bytes since the shortest line has 26 characters, and
  // highly compressible.
  for (int i = 0; i < 4000; ++i) repetitive += "line " + std::to_string(i) + " of a readable file\n";
  return {{"readme", "Read me.\n"}, {"text", repetitive}, {"random", RandomBytes(300000, 7)}};
}

std::vector<Way> BothWays() {
  std::vector<SourceFile> large = SampleFiles();
  // 5u << 20 is 5 MiB; only the second set has this member.
  large.push_back({"large", RandomBytes(5u << 20, 9)});
  return {{"members in memory", SampleFiles()}, {"straight to files", large}};
}

std::string BuildPackage(const test_support::TempDir& dir, const std::vector<SourceFile>& files) {
  std::string components;
  // Each file is written as src-<id> and becomes one File element installed as <id>.dat; all of
  // them go in the single component Files.
  for (const SourceFile& file : files) {
    const std::string source = "src-" + file.id;  // wixl takes sources relative to its folder
    test_support::WriteFile(dir / source, file.contents);
    components += "<File Id='" + file.id + "' Name='" + file.id + ".dat' Source='" + source + "'/>\n";
  }
  const std::string wxs = R"(<?xml version='1.0' encoding='utf-8'?>
<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'>
 <Product Id='*' Name='Cabinet Test' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'
          UpgradeCode='6F1C1D2E-0A4B-4C5D-8E9F-0123456789AB'>
  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>
  <Media Id='1' Cabinet='product.cab' EmbedCab='yes'/>
  <Directory Id='TARGETDIR' Name='SourceDir'>
   <Directory Id='ProgramFilesFolder'>
    <Directory Id='INSTALLDIR' Name='CabinetTest'>
     <Component Id='Files' Guid='*'>
)" + components + R"(     </Component>
    </Directory>
   </Directory>
  </Directory>
  <Feature Id='Main' Level='1'><ComponentRef Id='Files'/></Feature>
 </Product>
</Wix>
)";
  // BuildWithWixl yields an empty string on success. EXPECT only marks the test as failed, and the
  // path is returned either way.
  EXPECT_EQ(test_support::BuildWithWixl(dir.path(), "product", wxs), "");
  return dir / "product.msi";
}

std::string BuildCabinet(const test_support::TempDir& dir, const std::string& name,
                         const std::vector<SourceFile>& files) {
  const std::string staging = dir / ("cab-src-" + name);
  std::filesystem::create_directories(staging);
  // gcab runs inside the staging folder so that members are stored under their bare ids; -c
  // creates the cabinet and -z compresses it. The paths are single-quoted for the shell.
  std::vector<std::string> argv = {"/bin/sh", "-c", "cd '" + staging + "' && /usr/bin/gcab -c -z '" + (dir / name) + "'"};
  for (const SourceFile& file : files) {
    test_support::WriteFile(staging + "/" + file.id, file.contents);
    argv[2] += " '" + file.id + "'";
  }
  const auto run = test_support::Run(argv);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return dir / name;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted so that comparisons do not depend on the order of directory iteration.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cabinet_test
