// A whole installation through `winhost install --log`: type-51 actions,
// conditions and AppSearch rows, checked in the log's property dump.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/text.h"
#include "install_fixture.h"
#include "registry/keys.h"

namespace engine_test {
namespace {

// A program file with a version resource of the given version.
std::string VersionedFile(std::uint16_t major, std::uint16_t minor) {
  // The "MZ" start is padded with zeros to 64 bytes, and four 32-bit words are then appended low
  // byte first. VersionedFile(6, 1) packs its version as 0x00060001 and writes it as bytes 01 00
  // 06 00.
  std::string bytes = "MZ";
  bytes.resize(64, '\0');
  const std::uint32_t words[] = {0xFEEF04BD, 0x00010000, (std::uint32_t{major} << 16) | minor, 0};
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
  return bytes;
}

class InstallLog : public InstallTest {
 protected:
  // The path lies under dir_/machine, the folder the fixture hands to WINHOST_ROOT.
  std::string Machine(const std::string& relative) const { return dir_.path() + "/machine/" + relative; }

  // AppSearch has the lowest sequence number, so its results are already set when the later
  // type-51 conditions are checked.
  test_package::PackageBuilder SearchingPackage() const {
    test_package::PackageBuilder p = NewPackage();
    p.Property("ALLUSERS", "1");
    // Type 51 with formatted text and conditions seeing earlier results.
    p.Row("CustomAction", {"SetGreeting", "51", "GREETING", "Hello [USERNAME]{, from [TOWN]}"});
    p.Row("CustomAction", {"SetNew", "51", "NEWSYSTEM", "yes"});
    p.Row("CustomAction", {"SetOld", "51", "OLDSYSTEM", "yes"});
    p.Row("CustomAction", {"SetFound", "51", "FOUNDBOTH", "[TOOL];[TOOL64]"});
    p.Row("CustomAction", {"SetNotFound", "51", "NOTFOUND", "yes"});
    p.Row("InstallExecuteSequence", {"AppSearch", "", "100"});
    p.Row("InstallExecuteSequence", {"SetGreeting", "USERNAME", "200"});
    // With WINHOST_VERSION 10.0, VersionNT is 1000, so SetNew runs and SetOld is skipped. With
    // 5.1, VersionNT is 501, which reverses this.
    p.Row("InstallExecuteSequence", {"SetNew", "VersionNT >= 600 AND NOT Installed", "300"});
    p.Row("InstallExecuteSequence", {"SetOld", "VersionNT < 600", "400"});
    // This action runs only when both searches found a file, and it joins their two paths with a
    // semicolon.
    p.Row("InstallExecuteSequence", {"SetFound", "TOOL AND TOOL64 <> \"\"", "500"});
    p.Row("InstallExecuteSequence", {"SetNotFound", "NOT OLDTOOL AND NOT NOFOLDER", "600"});
    p.Row("InstallExecuteSequence", {"CostInitialize", "", "700"});
    p.Row("InstallExecuteSequence", {"CostFinalize", "", "800"});
    p.Row("InstallExecuteSequence", {"InstallInitialize", "", "900"});
    p.Row("InstallExecuteSequence", {"InstallFinalize", "", "1000"});
    p.Row("Directory", {"TARGETDIR", "", "SourceDir"});
    p.Row("Directory", {"ProgramFilesFolder", "TARGETDIR", "."});
    // The name after the bar is the one used, as INSTALLDIR is expected to end in "Tessaly Two/".
    p.Row("Directory", {"INSTALLDIR", "ProgramFilesFolder", "TESSA|Tessaly Two"});
    // AppSearch: files by name and minimum version in the system folders,
    // a folder, and registry values in both views.
    p.Row("AppSearch", {"TOOL", "ToolSig"});
    p.Row("AppSearch", {"TOOL64", "Tool64Sig"});
    p.Row("AppSearch", {"OLDTOOL", "OldToolSig"});
    p.Row("AppSearch", {"FOLDER", "FolderSig"});
    p.Row("AppSearch", {"NOFOLDER", "NoFolderSig"});
    p.Row("AppSearch", {"CLASSFILE", "ClassSig"});
    p.Row("AppSearch", {"CLASSFILE64", "Class64Sig"});
    p.Row("AppSearch", {"COUNT", "CountSig"});
    p.Row("DrLocator", {"ToolSig", "", "[SystemFolder]", "0"});
    p.Row("DrLocator", {"Tool64Sig", "", "[System64Folder]", "0"});
    p.Row("DrLocator", {"OldToolSig", "", "[SystemFolder]", "0"});
    p.Row("DrLocator", {"FolderSig", "", "[WindowsFolder]Fonts", "0"});
    p.Row("DrLocator", {"NoFolderSig", "", "[WindowsFolder]Missing", "0"});
    // The expectations want tool.exe found under its long name, the part after the bar.
    p.Row("Signature", {"ToolSig", "TOOL~1.EXE|tool.exe", "5.0.0.0", "", "", "", "", "", "0"});
    p.Row("Signature", {"Tool64Sig", "tool.exe", "5.0.0.0", "", "", "", "", "", "0"});
    p.Row("Signature", {"OldToolSig", "old.exe", "5.0.0.0", "", "", "", "", "", "0"});
    // The expectations pair type 1 with the value written to the 32-bit view and type 17 with the
    // 64-bit one.
    p.Row("RegLocator", {"ClassSig", "2", "Software\\Classes\\CLSID\\{F414C260}\\InprocServer32", "", "1"});
    p.Row("RegLocator", {"Class64Sig", "2", "Software\\Classes\\CLSID\\{F414C260}\\InprocServer32", "", "17"});
    p.Row("RegLocator", {"CountSig", "1", "Software\\Tessaly", "Count", "2"});
    return p;
  }

  void PrepareMachine() const {
    std::filesystem::create_directories(Machine("drive_c/windows/SysWOW64"));
    std::filesystem::create_directories(Machine("drive_c/windows/system32"));
    std::filesystem::create_directories(Machine("drive_c/windows/Fonts"));
    test_support::WriteFile(Machine("drive_c/windows/SysWOW64/tool.exe"), VersionedFile(6, 1));
    test_support::WriteFile(Machine("drive_c/windows/system32/Tool.exe"), VersionedFile(10, 0));
    test_support::WriteFile(Machine("drive_c/windows/SysWOW64/old.exe"), VersionedFile(4, 9));
    namespace reg = winhost::registry;
    const std::u16string key = u"Software\\Classes\\CLSID\\{F414C260}\\InprocServer32";
    reg::SetValue(reg::Root::LocalMachine, key, u"", reg::Value::String(u"C:\\x86\\js.dll"), reg::View::Bits32);
    reg::SetValue(reg::Root::LocalMachine, key, u"", reg::Value::String(u"C:\\x64\\js.dll"), reg::View::Bits64);
    // This DWORD 42 is expected in the dump as "#42".
    reg::SetValue(reg::Root::CurrentUser, u"Software\\Tessaly", u"Count", reg::Value::Dword(42));
  }
};

// Here winhost runs as a separate process, so the properties come from its command line rather
// than from in-process calls.
TEST_F(InstallLog, WinhostInstallDumpsTheExpectedProperties) {
  test_support::ScopedEnv arch("WINHOST_ARCH", "amd64");
  test_support::ScopedEnv version("WINHOST_VERSION", "10.0");
  PrepareMachine();
  ASSERT_EQ(SearchingPackage().Write(dir_ / "search.msi"), "");
  const auto run = test_support::Run(
      {test_support::BuildDir() + "/bin/winhost", "install", "--log", log_path(), dir_ / "search.msi",
       "USERNAME=Ann Lee", "TOWN=", "INSTALLLEVEL=3"},
      {});
  // On failure, both the program's output and the log are printed to show where the run stopped.
  ASSERT_EQ(run.exit_code, 0) << run.output << Log();

  // On amd64, SystemFolder is SysWOW64 and System64Folder is system32. The variable names follow
  // the properties, not the folder names.
  const std::string sys32 = Machine("drive_c/windows/SysWOW64/");
  const std::string sys64 = Machine("drive_c/windows/system32/");
  const struct {
    const char* name;
    std::string value;
  } expected[] = {
      {"USERNAME", "Ann Lee"},
      {"GREETING", "Hello Ann Lee"},
      {"NEWSYSTEM", "yes"},
      {"OLDSYSTEM", "<absent>"},
      {"TOOL", sys32 + "tool.exe"},
      {"TOOL64", sys64 + "Tool.exe"},
      {"OLDTOOL", "<absent>"},
      {"FOUNDBOTH", sys32 + "tool.exe;" + sys64 + "Tool.exe"},
      {"NOTFOUND", "yes"},
      {"FOLDER", Machine("drive_c/windows/Fonts/")},
      {"NOFOLDER", "<absent>"},
      {"CLASSFILE", "C:\\x86\\js.dll"},
      {"CLASSFILE64", "C:\\x64\\js.dll"},
      {"COUNT", "#42"},
      {"TARGETDIR", Machine("drive_c/")},
      {"INSTALLDIR", Machine("drive_c/Program Files (x86)/Tessaly Two/")},
      {"VersionNT", "1000"},
      {"VersionNT64", "1000"},
      {"ALLUSERS", "1"},
      {"INSTALLLEVEL", "3"},
      {"UILevel", "2"},
      {"Privileged", "1"},
      {"ProductName", "Test Product"},
      {"MsiLogFileLocation", log_path()},
      {"SystemFolder", sys32},
      {"System64Folder", sys64},
  };
  for (const auto& e : expected) EXPECT_EQ(DumpedProperty(e.name), e.value) << e.name;
  // These values change between runs, so the test checks only that each one is present.
  for (const char* name : {"TempFolder", "WindowsFolder", "CLIENTPROCESSID", "Date", "Time", "LogonUser"})
    EXPECT_NE(DumpedProperty(name), "<absent>") << name;

  const std::string log = Log();
  // The log must open with the header, which also shows that no earlier content was kept.
  EXPECT_EQ(log.rfind("=== Verbose logging started: ", 0), 0u);
  EXPECT_NE(log.find("Action start "), std::string::npos);
  EXPECT_NE(log.find(": SetGreeting. Return value 1."), std::string::npos);
  EXPECT_NE(log.find("Skipping action: SetOld (condition is false)"), std::string::npos);
  EXPECT_NE(log.find("=== Verbose logging stopped: "), std::string::npos);
}

// This test installs in-process with the fixture's log instead of launching the winhost binary.
TEST_F(InstallLog, ThirtyTwoBitMachineHasNoSixtyFourBitFolder) {
  test_support::ScopedEnv arch("WINHOST_ARCH", "x86");
  test_support::ScopedEnv version("WINHOST_VERSION", "5.1");
  PrepareMachine();
  EXPECT_EQ(Install(SearchingPackage()), 0u);
  EXPECT_EQ(DumpedProperty("VersionNT64"), "<absent>");
  EXPECT_EQ(DumpedProperty("VersionNT"), "501");
  EXPECT_EQ(DumpedProperty("NEWSYSTEM"), "<absent>");
  EXPECT_EQ(DumpedProperty("OLDSYSTEM"), "yes");
  // On a 32-bit machine SystemFolder is system32, and names match in any case.
  EXPECT_EQ(DumpedProperty("TOOL"), Machine("drive_c/windows/system32/Tool.exe"));
}

// Without the append attribute, the next installation replaces the earlier text in the log.
TEST_F(InstallLog, LogStartsAfreshUnlessAppending) {
  test_support::WriteFile(log_path(), "old content\n");
  EXPECT_EQ(Install(NewPackage().Row("InstallExecuteSequence", {"CostInitialize", "", "1"})), 0u);
  EXPECT_EQ(Log().find("old content"), std::string::npos);
  // Logging off: the next installation leaves the file as it is.
  const std::string before = Log();
  // A null log path turns logging off, so the log file must stay byte for byte the same.
  win::MsiEnableLogW(win::INSTALLLOGMODE_USER, nullptr, win::INSTALLLOGATTRIBUTES_APPEND);
  const std::u16string path = common::FromUtf8(dir_ / "test.msi");
  EXPECT_EQ(win::MsiInstallProductW(path.c_str(), u""), 0u);
  EXPECT_EQ(Log(), before);
  // Appending keeps what is there.
  const std::u16string log = common::FromUtf8(log_path());
  win::MsiEnableLogW(0x1C4F, log.c_str(), win::INSTALLLOGATTRIBUTES_APPEND);
  EXPECT_EQ(win::MsiInstallProductW(path.c_str(), u""), 0u);
  // In append mode, the earlier log must stay as the start of the file, with new text added after
  // it.
  EXPECT_EQ(Log().rfind(before, 0), 0u);
  EXPECT_GT(Log().size(), before.size());
}

}  // namespace
}  // namespace engine_test
