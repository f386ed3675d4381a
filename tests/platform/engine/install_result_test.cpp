// Installation results: each case is a small package (or command line) and
// the result code and log line it must give.
#include <functional>

#include "install_fixture.h"

namespace engine_test {
namespace {

using Build = std::function<void(test_package::PackageBuilder&, const std::string& dir)>;

// One row of the table test: name labels the failure trace, build fills a fresh package,
// command_line goes to Install, expected is the result code Install must return, and log_text is a
// substring the log must contain.
struct Case {
  const char* name;
  // Gets the builder and the fixture's directory path, so a case can write extra files beside the
  // package (see the junk library case).
  Build build;
  const char* command_line;
  unsigned expected;
  const char* log_text;  ///< must appear in the log ("" for nothing)
};

// Appends an InstallExecuteSequence row; an empty condition is stored as null, and the number is
// decimal text that Write turns into the I2 Sequence column.
void Sequence(test_package::PackageBuilder& p, const char* action, const char* condition, const char* number) {
  p.Row("InstallExecuteSequence", {action, condition, number});
}

// Declares a CustomAction row and schedules it at number (100 by default); cases that schedule two
// actions pass distinct numbers unless the clash is what they test.
void Action(test_package::PackageBuilder& p, const char* action, const char* type, const char* source,
            const char* target, const char* number = "100") {
  p.Row("CustomAction", {action, type, source, target});
  Sequence(p, action, "", number);
}

// Worked example for the first case: the command line IN="a ""b""" uses a doubled quote inside
// quotes for one literal quote, so IN becomes a "b" and the target <[IN]> formats to <a "b">,
// which is the text the log must show.
const Case kCases[] = {
    {"property set from the command line",
     [](auto& p, auto&) { Action(p, "Copy", "51", "OUT", "<[IN]>"); }, "IN=\"a \"\"b\"\"\"", 0,
     "Property(S): OUT = <a \"b\">"},
    {"hidden property kept out of the log",
     [](auto& p, auto&) {
       // SECRET is listed as hidden, so the log must show asterisks instead of its value; the
       // "pass-word" check after every case relies on this.
       p.Property("MsiHiddenProperties", "SECRET;OTHER");
       Action(p, "Copy", "51", "SECRET", "pass-[IN]");
     },
     "IN=word", 0, "Property(S): SECRET = **********"},
    {"failing library action", [](auto& p, auto&) { Action(p, "FailIt", "1", "Actions", "Fail"); }, "", 1603,
     ": FailIt. Return value 3."},
    {"failing library action whose result is ignored",
     [](auto& p, auto&) { Action(p, "FailIt", "65", "Actions", "Fail"); }, "", 0, ": FailIt. Return value 1."},
    {"decorated entry point name", [](auto& p, auto&) { Action(p, "Quit", "1", "Actions", "_UserExit@4"); }, "",
     1602, ": Quit. Return value 2."},
    {"error action", [](auto& p, auto&) { Action(p, "Stop", "19", "", "Stopped: [ProductName] cannot go on"); },
     "", 1603, "Stopped: Test Product cannot go on"},
    {"error action naming an Error row",
     [](auto& p, auto&) {
       // The error action's target 25000 selects this Error row, and [ProductName] formats to the
       // builder's default "Test Product".
       p.Row("Error", {"25000", "Custom failure in [ProductName]"});
       Action(p, "Stop", "19", "", "25000");
     },
     "", 1603, "Custom failure in Test Product"},
    {"custom-action type the engine does not know",
     [](auto& p, auto&) { Action(p, "Weird", "7", "x", "y"); }, "", 1603, "of type 7 cannot run"},
    {"script custom action", [](auto& p, auto&) { Action(p, "Script", "37", "", "x = 1"); }, "", 1603,
     "of type 37 cannot run"},
    {"two rows with one sequence number",
     [](auto& p, auto&) {
       // Both rows use sequence number 100, so the run must fail with 1603 and name the shared
       // number.
       Action(p, "A", "51", "X", "1", "100");
       Action(p, "B", "51", "Y", "1", "100");
     },
     "", 1603, "share sequence number 100"},
    {"no execute sequence", [](auto& p, auto&) { p.Row("CustomAction", {"A", "51", "X", "1"}); }, "", 1603,
     "has no InstallExecuteSequence table"},
    {"condition that does not parse", [](auto& p, auto&) { Sequence(p, "CostInitialize", "(A = ", "100"); }, "",
     1603, "The condition of action CostInitialize does not parse"},
    {"library that is not a library",
     [](auto& p, const std::string& dir) {
       // Plain text stored as a Binary stream, so loading it as a library must fail and the log
       // must name action, entry and library.
       test_support::WriteFile(dir + "/junk.bin", "this is not a library");
       p.Row("Binary", {"Junk", dir + "/junk.bin"});
       Action(p, "UseJunk", "1", "Junk", "Entry");
     },
     "", 1603, "Action UseJunk, entry: Entry, library: Junk"},
    {"entry point that is missing", [](auto& p, auto&) { Action(p, "NoEntry", "1", "Actions", "_Missing@4"); }, "",
     1603, "Action NoEntry, entry: _Missing@4, library: Actions"},
    {"Binary row that is missing", [](auto& p, auto&) { Action(p, "NoRow", "1", "Nothing", "Fail"); }, "", 1603,
     "Action NoRow, entry: Fail, library: Nothing"},
    {"the package's own text for a library that cannot run",
     [](auto& p, auto&) {
       // This 1723 row replaces the engine's own text: [2], [3] and [4] receive action, entry and
       // library, and the doubled braces do not appear in the expected text.
       p.Row("Error", {"1723", "Cannot run {{[2] at [3] in [4]}}"});
       Action(p, "NoEntry", "1", "Actions", "Absent");
     },
     "", 1603, "Cannot run NoEntry at Absent in Actions"},
    {"crash inside a library action", [](auto& p, auto&) { Action(p, "CrashIt", "1", "Actions", "Crash"); }, "",
     1603, "Action CrashIt, entry: Crash, library: Actions"},
    {"crash inside a library action whose result is ignored",
     [](auto& p, auto&) {
       // The crashing action at 100 has its result ignored, so After at 200 must still run and the
       // result must be 0.
       Action(p, "CrashIt", "65", "Actions", "Crash", "100");
       Action(p, "After", "51", "AFTER", "ran", "200");
     },
     "", 0, "Property(S): AFTER = ran"},
    {"action that is nowhere", [](auto& p, auto&) { Sequence(p, "NoSuchAction", "", "100"); }, "", 1603,
     "NoSuchAction is neither a standard action"},
    {"launch condition that fails",
     [](auto& p, auto&) {
       // This condition must be false on the test machine so its formatted description ends the
       // run; the next case uses one that must hold.
       p.Row("LaunchCondition", {"VersionNT >= 9999", "[ProductName] needs a newer system."});
       Sequence(p, "LaunchConditions", "", "100");
     },
     "", 1603, "Test Product needs a newer system."},
    {"launch condition that holds",
     [](auto& p, auto&) {
       p.Row("LaunchCondition", {"VersionNT >= 500", "never shown"});
       Sequence(p, "LaunchConditions", "", "100");
     },
     "", 0, ": LaunchConditions. Return value 1."},
    {"end action after a failure",
     [](auto& p, auto&) {
       // FailIt fails at 100; Failed and Succeeded sit at negative sequence numbers, and only
       // FAILED = yes is expected in the log.
       Action(p, "FailIt", "1", "Actions", "Fail", "100");
       p.Row("CustomAction", {"Failed", "51", "FAILED", "yes"});
       Sequence(p, "Failed", "", "-3");
       p.Row("CustomAction", {"Succeeded", "51", "SUCCEEDED", "yes"});
       Sequence(p, "Succeeded", "", "-1");
     },
     "", 1603, "Property(S): FAILED = yes"},
    {"rows this engine cannot install yet",
     [](auto& p, auto&) {
       // DuplicateFile is not one of the builder's standard tables, so its columns must be
       // declared before Row adds to it.
       p.Table("DuplicateFile", {"FileKey s72*", "Component_ s72", "File_ s72", "DestName L255", "DestFolder S72"});
       p.Row("DuplicateFile", {"d1", "C1", "f1", "b.txt", ""});
       Sequence(p, "DuplicateFiles", "", "100");
     },
     "", 1603, "does not install rows of the DuplicateFile table"},
    {"restart scheduled by the package", [](auto& p, auto&) { Sequence(p, "ScheduleReboot", "", "100"); }, "",
     3010, "A restart is required to finish the installation."},
    {"restart asked for in the middle of the installation",
     [](auto& p, auto&) {
       // ForceReboot at 100 does not end the run: After at 200 must still set AFTER, and the code
       // must be 3010.
       Sequence(p, "ForceReboot", "", "100");
       Action(p, "After", "51", "AFTER", "ran", "200");
     },
     "", 3010, "Property(S): AFTER = ran"},
    {"restart forced from the command line", [](auto& p, auto&) { Sequence(p, "CostInitialize", "", "100"); },
     "REBOOT=Force", 3010,
     "Installation completed successfully."},
    {"restart suppressed: nothing asked for it",
     [](auto& p, auto&) { Sequence(p, "CostInitialize", "", "100"); }, "REBOOT=ReallySuppress", 0, ""},
    {"a failed installation asks for no restart",
     [](auto& p, auto&) {
       // A scheduled restart plus REBOOT=Force still gives 1603 when an action fails; log_text is
       // empty, so only the code is checked.
       Sequence(p, "ScheduleReboot", "", "100");
       Action(p, "FailIt", "1", "Actions", "Fail", "200");
     },
     "REBOOT=Force", 1603, ""},
    {"command line that is not one", [](auto&, auto&) {}, "NAME", 1639, ""},
    {"command line with an open quote", [](auto&, auto&) {}, "NAME=\"open", 1639, ""},
};

class InstallResult : public InstallTest {};

TEST_F(InstallResult, TableOfCases) {
  // Each case gets a new package from NewPackage, so no row carries over from the case before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_package::PackageBuilder package = NewPackage();
    c.build(package, dir_.path());
    EXPECT_EQ(Install(package, c.command_line), c.expected);
    // An empty log_text skips the substring check, but the "pass-word" check runs for every case,
    // so no case may let the hidden value reach the log.
    if (*c.log_text) {
      EXPECT_NE(Log().find(c.log_text), std::string::npos) << Log();
    }
    EXPECT_EQ(Log().find("pass-word"), std::string::npos);
  }
}

TEST_F(InstallResult, PackageThatCannotBeOpened) {
  // Three open failures: a path with no file, a file that is not a database, and a null product
  // path with an empty command line, each with its own code.
  EXPECT_EQ(InstallFile(dir_ / "missing.msi"), 1619u);
  test_support::WriteFile(dir_ / "text.msi", "this is not a database");
  EXPECT_EQ(InstallFile(dir_ / "text.msi"), 1620u);
  EXPECT_EQ(win::MsiInstallProductW(nullptr, u""), 87u);
}

TEST_F(InstallResult, CrashLeavesNoTemporaryLibraryBehind) {
  test_package::PackageBuilder package = NewPackage();
  Action(package, "CrashIt", "1", "Actions", "Crash");
  // ReadIt is scheduled at 200, after the crash at 100; this run only checks the code and the
  // fault message.
  Action(package, "ReadIt", "1", "Actions", "ReadWrite", "200");
  EXPECT_EQ(Install(package), 1603u);
  EXPECT_NE(Log().find("Segmentation fault"), std::string::npos) << Log();
  // Another run in the same process still works after the fault.
  test_package::PackageBuilder fine = NewPackage();
  Action(fine, "ReadIt", "1", "Actions", "ReadWrite");
  EXPECT_EQ(Install(fine), 0u);
  const std::string temp = dir_.path() + "/machine/drive_c/users";
  // Searches the machine's users tree for leftover msi-action-* files; empty output means neither
  // run left a temporary library copy.
  const auto listing = test_support::Run({"/usr/bin/find", temp, "-name", "msi-action-*"});
  EXPECT_EQ(listing.output, "");
}

}  // namespace
}  // namespace engine_test
