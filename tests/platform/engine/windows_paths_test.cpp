// Folder properties written the platform's way land on the machine's drive
// folders like the package's own folders; a path naming no drive of the
// machine, or leaving its drives, fails with a log line and 1603.  Nothing
// outside the machine changes, whatever the current folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "winhost_machine.h"

namespace {

using engine_test::WinhostMachine;
namespace registry = winhost::registry;

constexpr const char* kProductCode = "{8E3F4A5B-6C7D-4E8F-9A01-B2C3D4E5F601}";
constexpr const char* kKey = "Software\\Tessaly Tests\\Paths";

// INSTALLDIR (Program Files\Paths by default) with a.txt and sub\b.txt, and
// INSTALLDIR as a value.
std::string BuildProduct(WinhostMachine& machine, const std::vector<std::string>& sql = {}) {
  // The product puts a.txt under INSTALLDIR and sub\b.txt under SUBDIR, both copied from the
  // payload.txt that Build writes beside the source, and the Main component writes the formatted
  // [INSTALLDIR] under kKey, so the registry shows the folder the installation resolved.
  const std::string content =
      std::string(" <Product Id='") + kProductCode +
      "' Name='Paths' Language='1033' Version='1.0.0' Manufacturer='Tessaly Tests'"
      " UpgradeCode='{8E3F4A5B-6C7D-4E8F-9A01-B2C3D4E5F600}'>\n"
      "  <Package InstallerVersion='200' Compressed='yes' InstallScope='perMachine'/>\n"
      "  <Media Id='1' Cabinet='paths.cab' EmbedCab='yes'/>\n"
      "  <Directory Id='TARGETDIR' Name='SourceDir'><Directory Id='ProgramFilesFolder'>"
      "<Directory Id='INSTALLDIR' Name='Paths'>\n"
      "   <Component Id='Main' Guid='{8E3F4A5B-6C7D-4E8F-9A01-B2C3D4E5F602}'>"
      "<File Id='a' Name='a.txt' Source='payload.txt'/><RegistryValue Root='HKLM' Key='" +
      kKey +
      "' Name='InstallDir' Type='string' Value='[INSTALLDIR]'/></Component>\n"
      "   <Directory Id='SUBDIR' Name='sub'><Component Id='Sub' Guid='{8E3F4A5B-6C7D-4E8F-9A01-B2C3D4E5F603}'>"
      "<File Id='b' Name='b.txt' Source='payload.txt'/></Component></Directory>\n"
      "  </Directory></Directory></Directory>\n"
      "  <Feature Id='Main' Level='1'><ComponentRef Id='Main'/><ComponentRef Id='Sub'/></Feature>\n"
      " </Product>\n";
  // Passing false builds a 32-bit package, which is why the InstallDir value is read back through
  // the 32-bit registry view; the SQL statements run on the built package, which is how a case
  // puts INSTALLDIR into the Property table.
  return machine.Build("paths", content, false, sql);
}

// One installation scenario; an empty lands_in sends the test down the failure branch, where only
// log_says is checked.
struct Case {
  std::string what;
  std::string install_dir;  // as given on the command line, or in the Property table
  // Ends with '/' because file names are appended to it directly, and the InstallDir registry
  // value is expected to equal root + "/" + lands_in exactly, trailing '/' included.
  std::string lands_in;     // below WINHOST_ROOT; "" when the installation fails
  std::string log_says;     // for a failure
  // When true, the path goes into the Property table through SQL instead of onto the command line.
  bool from_table = false;
};

// "{root}" stands for WINHOST_ROOT, "{beside}" for the folder beside it.
const Case kCases[] = {
    {"drive and backslashes", "C:\\Custom\\", "drive_c/Custom/", ""},
    {"mixed separators, lower-case drive", "c:/Mixed\\Slashes/Sub", "drive_c/Mixed/Slashes/Sub/", ""},
    {"drive-relative", "C:Relative", "drive_c/Relative/", ""},
    {"rooted on the system drive", "\\Rooted\\Here\\", "drive_c/Rooted/Here/", ""},
    {"device path", "\\\\?\\C:\\Device", "drive_c/Device/", ""},
    {"administrative share of this machine", "\\\\localhost\\C$\\Share", "drive_c/Share/", ""},
    {"second drive", "D:\\Second\\", "drive_d/Second/", ""},
    {"dots never climb above the drive", "C:\\..\\..\\Up\\.\\There\\..\\Here", "drive_c/Up/Here/", ""},
    {"trailing dots and blanks dropped", "C:\\Name. .\\", "drive_c/Name/", ""},
    {"from the Property table", "C:\\From Table\\", "drive_c/From Table/", "", true},
    {"drive the machine lacks", "E:\\Missing\\", "", "names the drive E:, which this machine does not have."},
    {"share of another machine", "\\\\server\\share\\App", "",
     "is on the network share \\\\server\\share, which is not a drive of this machine."},
    {"drive letter that is no letter", "1:\\Digit", "", "names the drive 1:, which is not a drive letter."},
    {"relative path", "Relative\\Only", "", "is not a full path: it names no drive."},
    {"path of 1,000 characters", "C:\\" + std::string(996, 'x') + "\\", "",
     "characters long; a folder path may have at most 259."},
    {"character a name cannot hold", "C:\\bad|name\\", "", "with a character folder names cannot hold"},
    {"host folder outside the machine", "{beside}/outside/", "", "is not on a drive of this machine"},
    {"machine's own state", "{root}/installer/inside/", "", "is not on a drive of this machine"},
};

// Replaces a leading "{root}" or "{beside}" mark with a host folder; texts without a mark, such as
// the Windows-style paths, come back unchanged.
std::string Given(const WinhostMachine& machine, const std::string& text) {
  // pop_back drops the last character of Beside(""), so the mark's own '/' takes its place: with
  // Beside("") "/tmp/p/", "{beside}/outside/" becomes "/tmp/p/outside/".
  std::string beside = machine.Beside("");
  beside.pop_back();
  for (const auto& [mark, folder] : {std::pair{std::string("{root}"), machine.root()},
                                     std::pair{std::string("{beside}"), beside}})
    if (text.starts_with(mark)) return folder + text.substr(mark.size());
  return text;
}

TEST(WindowsPaths, FolderPropertiesLandOnTheMachinesDrivesOrFail) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what + ": " + c.install_dir);
    // A new machine for each case, so no earlier installation, registration or folder affects the
    // next one.
    WinhostMachine machine;
    // Making drive_d gives the machine a D: drive for the "second drive" case, while no drive_e
    // exists, so E: stays missing.
    std::filesystem::create_directories(machine.root() + "/drive_d");
    const std::string given = Given(machine, c.install_dir);
    // The path is pasted into a single-quoted SQL literal; this works because no case contains a
    // quote.
    const std::string package =
        BuildProduct(machine, c.from_table ? std::vector<std::string>{"INSERT INTO `Property` (`Property`, `Value`) "
                                                                       "VALUES ('INSTALLDIR', '" + given + "')"}
                                           : std::vector<std::string>{});
    const std::vector<std::string> property =
        c.from_table ? std::vector<std::string>{} : std::vector<std::string>{"INSTALLDIR=" + given};
    // Taken before the installation so that any change outside the machine's own folder shows up
    // as a difference.
    const auto surroundings = machine.Surroundings();

    auto result = machine.Install(package, property);
    if (c.lands_in.empty()) {
      // The process status carries only the result code's low byte: 1603 & 0xFF is 67.
      EXPECT_EQ(result.exit_code, 1603 & 0xFF) << result.log;
      EXPECT_NE(result.log.find(c.log_says), std::string::npos) << result.log;
      EXPECT_EQ(machine.Products().find(kProductCode), std::string::npos);
      EXPECT_EQ(machine.Surroundings(), surroundings);
      // Neither of the two folders that the outside-pointing cases name may have been created,
      // even as an empty folder.
      EXPECT_FALSE(std::filesystem::exists(machine.root() + "/installer/inside"));
      EXPECT_FALSE(std::filesystem::exists(machine.Beside("outside")));
      continue;
    }
    const std::string folder = machine.root() + "/" + c.lands_in;
    ASSERT_EQ(result.exit_code, 0) << result.log;
    EXPECT_TRUE(test_support::FileExists(folder + "a.txt"));
    EXPECT_TRUE(test_support::FileExists(folder + "sub/b.txt"));
    // The recorded value must be the host folder itself, not the path as given, e.g. "C:Relative"
    // must read back as root + "/drive_c/Relative/".
    EXPECT_EQ(machine.MachineValue(kKey, "InstallDir", registry::View::Bits32), folder);

    // Deleting b.txt and repairing with REINSTALLMODE=omus checks that the repair finds the same
    // folder again; the same INSTALLDIR property is passed, and table cases rely on the package's
    // own value.
    std::filesystem::remove(folder + "sub/b.txt");
    auto repair = property;
    repair.insert(repair.end(), {"REINSTALL=ALL", "REINSTALLMODE=omus"});
    result = machine.Install(package, repair);
    ASSERT_EQ(result.exit_code, 0) << result.log;
    EXPECT_TRUE(test_support::FileExists(folder + "sub/b.txt"));

    // The removal finds the files where they went, without being told.
    result = machine.Uninstall(kProductCode);
    ASSERT_EQ(result.exit_code, 0) << result.log;
    // The whole folder must be gone, sub included, not just the files.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // MachineValue answers "" when the value is missing, so this checks that the uninstall removed
    // it.
    EXPECT_EQ(machine.MachineValue(kKey, "InstallDir", registry::View::Bits32), "");
    EXPECT_EQ(machine.Products().find(kProductCode), std::string::npos);
    // Uninstalling must also leave the surroundings exactly as they were before the installation.
    EXPECT_EQ(machine.Surroundings(), surroundings);
  }
}

}  // namespace
