// Custom actions in whole installations: what a library action may ask of
// its session, the deferred script with rollback and commit, programs run
// with and without waiting, one installation at a time, and Cancel.
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/text.h"
#include "install_fixture.h"
#include "win/errors.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;

// Helpers for packages built row by row on top of InstallTest, which supplies NewPackage, Install,
// Log, DumpedProperty and Transcript.
class CustomAction : public InstallTest {
 protected:
  // Adds an action both to CustomAction (name, type, source, target) and to InstallExecuteSequence
  // at the given number, optionally under a condition.
  static void Step(test_package::PackageBuilder& p, const std::string& action, const std::string& type,
                   const std::string& source, const std::string& target, const std::string& number,
                   const std::string& condition = "") {
    p.Row("CustomAction", {action, type, source, target});
    p.Row("InstallExecuteSequence", {action, condition, number});
  }
  // Puts InstallInitialize at 1500 and InstallFinalize at 6600, so steps numbered between them
  // fall inside the script.
  static void Scripted(test_package::PackageBuilder& p) {
    p.Row("InstallExecuteSequence", {"InstallInitialize", "", "1500"});
    p.Row("InstallExecuteSequence", {"InstallFinalize", "", "6600"});
  }
  // Polls every 20 ms until the file appears or the limit passes. It then checks once more, so a
  // file that appears at the very end still counts.
  static bool WaitFor(const std::string& path, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (test_support::FileExists(path)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return test_support::FileExists(path);
  }
};

// _ReadWrite@4 works on the session's properties and sends one message of each kind. The
// 1500-character INPUT shows that values reach the action and come back uncut.
TEST_F(CustomAction, LibraryReadsWritesAndSendsEveryMessageKind) {
  auto p = NewPackage();
  p.Property("REMOVEME", "present");
  p.Row("ActionText", {"RW", "Reading and writing properties", "Item: [1]"});
  Step(p, "RW", "1", "Actions", "_ReadWrite@4", "100");
  const std::string long_value(1500, 'v');
  // 0 is a successful installation. The log is printed if it fails.
  ASSERT_EQ(Install(p, "INPUT=" + long_value), 0u) << Log();
  EXPECT_EQ(DumpedProperty("OUTPUT"), "seen:" + long_value);
  EXPECT_EQ(DumpedProperty("INPUTLENGTH"), "1500");
  EXPECT_EQ(DumpedProperty("REMOVEME"), "<absent>");
  EXPECT_EQ(DumpedProperty("MODES"), "000");
  EXPECT_EQ(DumpedProperty("BADRECORD"), "-1");
  EXPECT_EQ(DumpedProperty("ERRORANSWER"), "0");  // nothing shows boxes at the silent level
  const std::string log = Log();
  // Each entry must appear somewhere in the log. The newlines around it pin whole lines, so a
  // match inside a longer line does not count.
  const char* lines[] = {
      ": RW. Reading and writing properties\n",  // the engine's action start, from ActionText
      ": ReadWriteStep. Reading and writing\n",  // action start from the action
      "\nReadWriteStep: Step data line\n",       // its data through the template [1]
      "\nInfo line from the action\n",
      "\nWarning line from the action\n",
      "\nUser line from the action\n",
      "\nError line from the action\n",
      "\n1: 2 2: 1 \n",                          // common data: the Cancel button
      ": RW. Return value 1.\n",
  };
  for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "\n" << log;
}

// WINHOST_ANSWERS "ok" answers the error box. The transcript records each box and each progress
// message as an object with a "kind".
TEST_F(CustomAction, BasicLevelShowsErrorsAsBoxesAndProgressInTheTranscript) {
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "ok");
  auto p = NewPackage();
  Step(p, "RW", "1", "Actions", "ReadWrite", "100");
  // The third argument to Install sets the user-interface level, here basic instead of silent.
  ASSERT_EQ(Install(p, "", win::INSTALLUILEVEL_BASIC), 0u) << Log();
  EXPECT_EQ(DumpedProperty("ERRORANSWER"), "1");  // IDOK from the box
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("\"kind\":\"messagebox\""), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Error line from the action"), std::string::npos) << transcript;
  // The progress record must match exactly: the action name, the formatted data text and the
  // percent.
  EXPECT_NE(transcript.find("{\"kind\":\"progress\",\"action\":\"ReadWriteStep\",\"text\":\"Step data line\",\"percent\":40}"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("\"text\":\"Second data line\",\"percent\":55}"), std::string::npos) << transcript;
}

// Type 51 sets the property named in source to its formatted target. Type 19 ends the installation
// with its formatted text, giving 1603.
TEST_F(CustomAction, ErrorActionReachesTheUserAtBasicLevel) {
  auto p = NewPackage();
  Step(p, "Rename", "51", "ProductName", "Renamed [ProductName]", "50");
  Step(p, "Stop", "19", "", "[ProductName] cannot be installed here.", "100");
  EXPECT_EQ(Install(p, "", win::INSTALLUILEVEL_BASIC), 1603u);
  // The caption follows the product name as it is when the box is shown.
  EXPECT_NE(Transcript().find("\"caption\":\"Renamed Test Product\",\"text\":\"Renamed Test Product cannot be "
                              "installed here.\",\"style\":16"),
            std::string::npos)
      << Transcript();
  EXPECT_NE(Log().find("Renamed Test Product cannot be installed here."), std::string::npos);
}

// Each .Data step sets a property named after the action it feeds, and that action receives the
// value as its data. Later is sequenced before Now, yet the trace lists the immediate line first,
// because Later runs only at InstallFinalize. Deferred and commit actions still see the product
// code but not OTHER.
TEST_F(CustomAction, DeferredActionsRunAtInstallFinalizeWithTheirData) {
  const std::string trace = dir_ / "trace.txt";
  auto p = NewPackage();
  Scripted(p);
  Step(p, "Later.Data", "51", "Later", trace + ";deferred", "1510");
  Step(p, "Later", "1025", "Actions", "Record", "1520");  // 1 + in-script
  Step(p, "Now.Data", "51", "CustomActionData", trace + ";immediate", "1530");
  Step(p, "Now", "1", "Actions", "Record", "1540");
  Step(p, "Commit.Data", "51", "Commit", trace + ";commit", "1550");
  Step(p, "Commit", "1537", "Actions", "Record", "1560");  // + commit bit
  ASSERT_EQ(Install(p, "OTHER=visible"), 0u) << Log();
  const std::string product = "{6D1AB8F4-2B7E-4C39-9C55-2A0E5E1F7A11}";
  EXPECT_EQ(test_support::ReadFile(trace),
            "immediate scheduled=0 rollback=0 commit=0 product=" + product + " other=visible\n"
            "deferred scheduled=1 rollback=0 commit=0 product=" + product + " other=\n"
            "commit scheduled=0 rollback=0 commit=1 product=" + product + " other=\n");
}

// Rollback actions are registered as the script reaches them. When DoB fails, only those written
// before it run, newest first, and the commit action never runs.
TEST_F(CustomAction, FailingScriptRunsRollbackInReverse) {
  const std::string trace = dir_ / "trace.txt";
  auto p = NewPackage();
  Scripted(p);
  Step(p, "UndoA.Data", "51", "UndoA", trace + ";undoA", "1510");
  Step(p, "UndoA", "1281", "Actions", "Record", "1511");  // 1 + rollback + in-script
  Step(p, "DoA.Data", "51", "DoA", trace + ";doA", "1512");
  Step(p, "DoA", "1025", "Actions", "Record", "1513");
  Step(p, "UndoB.Data", "51", "UndoB", trace + ";undoB", "1514");
  Step(p, "UndoB", "1281", "Actions", "Record", "1515");
  Step(p, "DoB.Data", "51", "DoB", trace + ";fail", "1516");
  Step(p, "DoB", "1025", "Actions", "Record", "1517");
  Step(p, "UndoC.Data", "51", "UndoC", trace + ";undoC", "1518");  // written after the failure: never runs
  Step(p, "UndoC", "1281", "Actions", "Record", "1519");
  Step(p, "Commit.Data", "51", "Commit", trace + ";commit", "1520");
  Step(p, "Commit", "1537", "Actions", "Record", "1521");
  // 1603 is the failed-installation result.
  ASSERT_EQ(Install(p), 1603u);
  const std::string text = test_support::ReadFile(trace);
  // order gives the offset of a label followed by a space in the trace, or npos if it is absent.
  // Comparing offsets checks the running order.
  const auto order = [&](const char* label) { return text.find(std::string(label) + " "); };
  ASSERT_NE(order("doA"), std::string::npos) << text;
  EXPECT_LT(order("doA"), order("fail"));
  EXPECT_LT(order("fail"), order("undoB"));
  EXPECT_LT(order("undoB"), order("undoA"));
  EXPECT_NE(text.find("undoA scheduled=0 rollback=1"), std::string::npos) << text;
  EXPECT_EQ(order("undoC"), std::string::npos) << text;
  EXPECT_EQ(order("commit"), std::string::npos) << text;
}

// A deferred type at 100, with no InstallInitialize before it, has no script to join. The
// installation fails and logs why.
TEST_F(CustomAction, DeferredActionOutsideTheScriptFails) {
  auto p = NewPackage();
  Step(p, "Early", "1025", "Actions", "Record", "100");
  EXPECT_EQ(Install(p), 1603u);
  EXPECT_NE(Log().find("Cannot write script record"), std::string::npos) << Log();
}

TEST_F(CustomAction, ProgramsRunWaitedForOrNot) {
  const std::string waited = dir_ / "waited.txt";
  const std::string late = dir_ / "late.txt";
  auto p = NewPackage();
  Scripted(p);
  p.Property("SHELL", "/bin/sh");
  // Synchronous: the exit code counts; written into the script, it runs at
  // InstallFinalize with the text formatted when it was written.
  Step(p, "Sync", "1074", "SHELL", "-c \"echo [WORD] >> '" + waited + "'\"", "1510");  // 50 + in-script
  // Change runs after Sync is written into the script but before InstallFinalize runs it, so
  // "first" in waited.txt shows the target was formatted at write time.
  Step(p, "Change", "51", "WORD", "changed", "1520");
  // Asynchronous without waiting: the installation ends before it does.
  Step(p, "NoWait", "3314", "SHELL", "-c \"sleep 1; echo done > '" + late + "'\"", "1530");
  Step(p, "Marker", "51", "MARK", "[WORD]", "1540");
  ASSERT_EQ(Install(p, "WORD=first"), 0u) << Log();
  EXPECT_EQ(test_support::ReadFile(waited), "first\n");
  // late.txt being absent as soon as Install returns shows nothing waited for the sleep. WaitFor
  // then gives it up to 20 s to appear.
  EXPECT_FALSE(test_support::FileExists(late));
  EXPECT_TRUE(WaitFor(late, 20s));
}

// Each row runs one program action: type, program and expected installation result, including a
// program that cannot start.
TEST_F(CustomAction, ProgramResultsAndStartFailures) {
  struct {
    const char* type;
    const char* program;
    unsigned expected;
  } cases[] = {
      {"50", "/bin/false", 1603}, {"114", "/bin/false", 0},  // 50 + ignore the exit code
      {"50", "/bin/true", 0},     {"50", "/no/such/program", 1603},
      {"242", "/no/such/program", 0},  // 50 + async + continue
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.program);
    auto p = NewPackage();
    p.Property("PROGRAM", c.program);
    // With an empty target, the action runs the program named by PROGRAM with no arguments.
    Step(p, "Run", c.type, "PROGRAM", "", "100");
    EXPECT_EQ(Install(p), c.expected) << Log();
  }
  // Type 34 runs its target command line with the folder named in source as the working directory.
  // CostFinalize at 50 comes first so TARGETDIR has a path, which the command line sets to the
  // temporary directory.
  auto p = NewPackage();
  p.Row("Directory", {"TARGETDIR", "", "SourceDir"});
  p.Row("InstallExecuteSequence", {"CostFinalize", "", "50"});
  Step(p, "InFolder", "34", "TARGETDIR", "/bin/sh -c \"pwd > '" + dir_ / "pwd.txt" + "'\"", "100");
  // The value is quoted so a path with blanks stays one value.
  EXPECT_EQ(Install(p, "TARGETDIR=\"" + dir_.path() + "\""), 0u) << Log();
  EXPECT_EQ(test_support::ReadFile(dir_ / "pwd.txt"), dir_.path() + "\n");
}

// SequenceAndStates runs the table named by SEQUENCETABLE and changes feature and component
// states, reporting its results as properties.
TEST_F(CustomAction, SequencesAndStatesFromAnAction) {
  auto p = NewPackage();
  p.Row("Feature", {"Main", "", "Main", "", "1", "1", "", "0"});
  p.Row("Component", {"Core", "{11111111-1111-1111-1111-111111111111}", "TARGETDIR", "0", "", ""});
  p.Row("FeatureComponents", {"Main", "Core"});
  // Main going absent takes its child feature and the components only they
  // hold with it; a component another feature holds stays.
  p.Row("Feature", {"Child", "Main", "Child", "", "1", "1", "", "0"});
  p.Row("Feature", {"Other", "", "Other", "", "1", "1", "", "0"});
  p.Row("Component", {"ChildPart", "{11111111-1111-1111-1111-111111111112}", "TARGETDIR", "0", "", ""});
  p.Row("Component", {"Both", "{11111111-1111-1111-1111-111111111113}", "TARGETDIR", "0", "", ""});
  p.Row("FeatureComponents", {"Child", "ChildPart"});
  p.Row("FeatureComponents", {"Main", "Both"});
  p.Row("FeatureComponents", {"Other", "Both"});
  p.Row("Directory", {"TARGETDIR", "", "SourceDir"});
  p.Table("MySequence", {"Action s72*", "Condition S255", "Sequence I2"});
  p.Row("MySequence", {"Inner", "", "1"});
  p.Row("CustomAction", {"Inner", "51", "INNER", "ran"});
  p.Row("InstallExecuteSequence", {"CostInitialize", "", "10"});
  p.Row("InstallExecuteSequence", {"CostFinalize", "", "20"});
  Step(p, "States", "1", "Actions", "SequenceAndStates", "100");
  // CHECK and CARRIED are set only if their conditions hold. Their values therefore show the
  // states the library action left, including the child feature and components carried along with
  // Main.
  Step(p, "AfterStates", "51", "CHECK", "$Core=3 &Main=2", "200", "&Main = 2 AND $Core = 3 AND ?Core = 2");
  Step(p, "Carried", "51", "CARRIED", "yes", "300", "&Child = -1 AND $ChildPart = -1 AND $Both = 3 AND &Other = 3");
  ASSERT_EQ(Install(p, "SEQUENCETABLE=MySequence"), 0u) << Log();
  EXPECT_EQ(DumpedProperty("SEQUENCERESULT"), "0");
  EXPECT_EQ(DumpedProperty("INNER"), "ran");
  EXPECT_EQ(DumpedProperty("FEATURESTATE"), "0:2:3");
  EXPECT_EQ(DumpedProperty("FEATURESET"), "0:2");
  EXPECT_EQ(DumpedProperty("COMPONENTSTATE"), "0:2:-1") << "the component follows its feature";
  EXPECT_EQ(DumpedProperty("COMPONENTSET"), "0");
  // 1606 is the platform's unknown-feature error.
  EXPECT_EQ(DumpedProperty("UNKNOWNFEATURE"), "1606");
  EXPECT_EQ(DumpedProperty("HAVEDATABASE"), "1");
  EXPECT_EQ(DumpedProperty("CHECK"), "$Core=3 &Main=2");
  EXPECT_EQ(DumpedProperty("CARRIED"), "yes");
}

TEST_F(CustomAction, OneInstallationAtATime) {
  // Within one process: an action that starts another installation.
  auto inner = NewPackage();
  inner.Row("InstallExecuteSequence", {"CostInitialize", "", "1"});
  ASSERT_EQ(inner.Write(dir_ / "inner.msi"), "");
  auto p = NewPackage();
  Step(p, "Nested", "1", "Actions", "NestedInstall", "100");
  ASSERT_EQ(Install(p, "NESTEDPACKAGE=\"" + dir_ / "inner.msi" + "\""), 0u) << Log();
  // 1618 is the platform's result for an installation refused because another one is running.
  EXPECT_EQ(DumpedProperty("NESTEDRESULT"), "1618");

  // Across processes: winhost install holds the installation while its
  // program action waits for a file that the test writes afterwards.
  const std::string started = dir_ / "started";
  const std::string release = dir_ / "release";
  auto slow = NewPackage();
  slow.Property("SHELL", "/bin/sh");
  // (Brackets would be formatted text in the action's target: the script
  // lives in a file.)
  test_support::WriteFile(dir_ / "hold.sh", "touch '" + started + "'\ni=0\nwhile [ ! -e '" + release +
                                                "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
  // Type 50 runs SHELL with the script path as its argument. The script touches started, then
  // waits up to 600 rounds of 0.05 s for release.
  Step(slow, "Hold", "50", "SHELL", dir_ / "hold.sh", "100");
  ASSERT_EQ(slow.Write(dir_ / "slow.msi"), "");
  test_support::ProcessResult first;
  // The first installation runs as a separate winhost process on its own thread, so this thread
  // can try other installations while it holds the lock.
  std::thread holder([&] { first = test_support::Run({test_support::BuildDir() + "/bin/winhost", "install", dir_ / "slow.msi"}); });
  const bool holding = WaitFor(started, 30s);
  // inner.msi has an execute sequence, so it must be refused with 1618 while slow.msi holds the
  // lock.
  const unsigned second = InstallFile(dir_ / "inner.msi");
  // The lock guards the execute phase: a user-interface sequence that never
  // reaches ExecuteAction runs meanwhile, one that does is refused.
  const struct {
    bool executes;
    unsigned expected;
  } ui_only_cases[] = {{false, 0u}, {true, 1618u}};
  std::vector<unsigned> ui_results;
  std::string ui_marks;
  // Both packages run at the full level. The one without ExecuteAction sets MARK on the
  // user-interface side, which is read back with 'C'.
  for (const auto& c : ui_only_cases) {
    auto ui = NewPackage();
    ui.Row("CustomAction", {"Mark", "51", "MARK", "set"});
    ui.Row("InstallUISequence", {"Mark", "", "100"});
    if (c.executes) ui.Row("InstallUISequence", {"ExecuteAction", "", "200"});
    ui.Row("InstallExecuteSequence", {"CostInitialize", "", "1"});
    // Each package gets its own file name so the two runs do not share a file.
    ui_results.push_back(Install(ui, "", win::INSTALLUILEVEL_FULL, c.executes ? "executes.msi" : "asks.msi"));
    if (!c.executes) ui_marks = DumpedProperty("MARK", 'C');
  }
  // Writing release ends the script's loop, and join waits for that first installation to exit
  // before its result is checked.
  test_support::WriteFile(release, "");
  holder.join();
  // holding is asserted only after join, so a failed wait still releases and joins the thread.
  ASSERT_TRUE(holding) << first.output;
  EXPECT_EQ(second, 1618u);
  for (std::size_t i = 0; i < ui_results.size(); ++i)
    EXPECT_EQ(ui_results[i], ui_only_cases[i].expected) << "executes: " << ui_only_cases[i].executes;
  EXPECT_EQ(ui_marks, "set") << "the user-interface sequence ran";
  EXPECT_EQ(first.exit_code, 0) << first.output;
  // Once the first installation has exited, inner.msi installs with 0.
  EXPECT_EQ(InstallFile(dir_ / "inner.msi"), 0u);  // free again
}

// "cancel@50" cancels when progress reaches 50 percent. SlowProgress still returns 1, Next is
// skipped, and the action at -2 runs on user exit, giving 1602.
TEST_F(CustomAction, ScriptedCancelEndsTheRunAfterTheCurrentAction) {
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "cancel@50");
  auto p = NewPackage();
  Step(p, "Slow", "1", "Actions", "SlowProgress", "100");
  Step(p, "Next", "51", "NEXT", "ran", "200");
  p.Row("CustomAction", {"Cancelled", "51", "ENDED", "user exit"});
  p.Row("InstallExecuteSequence", {"Cancelled", "", "-2"});
  EXPECT_EQ(Install(p, "", win::INSTALLUILEVEL_BASIC), 1602u) << Log();
  EXPECT_EQ(DumpedProperty("STEPS"), "5");
  EXPECT_EQ(DumpedProperty("NEXT"), "<absent>");
  EXPECT_EQ(DumpedProperty("ENDED"), "user exit");
  EXPECT_NE(Transcript().find("\"percent\":50}"), std::string::npos) << Transcript();
  EXPECT_NE(Log().find(": Slow. Return value 1."), std::string::npos);
}

// MsiSetInternalUI returns the previous level. NOCHANGE leaves the level as it is and hands back
// the stored window. The out-of-range level 9 gives NOCHANGE, and the next call shows the level is
// still FULL.
TEST_F(CustomAction, UserInterfaceLevelAndOwnerWindow) {
  win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
  // The handle is only a value to be stored and handed back.
  auto* const first = reinterpret_cast<win::HWND>(0x1234);
  win::HWND window = first;
  EXPECT_EQ(win::MsiSetInternalUI(win::INSTALLUILEVEL_FULL, &window), win::INSTALLUILEVEL_NONE);
  win::HWND again = nullptr;
  EXPECT_EQ(win::MsiSetInternalUI(win::INSTALLUILEVEL_NOCHANGE, &again), win::INSTALLUILEVEL_FULL);
  EXPECT_EQ(again, first);  // the window set before is handed back
  EXPECT_EQ(win::MsiSetInternalUI(static_cast<win::INSTALLUILEVEL>(9), nullptr), win::INSTALLUILEVEL_NOCHANGE);
  EXPECT_EQ(win::MsiSetInternalUI(win::INSTALLUILEVEL_BASIC, &again), win::INSTALLUILEVEL_FULL);
}

// Only the upper-case property set on the user-interface side reaches the execute side. There SEEN
// holds "from ui|" ('S'), while PrivateValue exists only on the user-interface side ('C').
TEST_F(CustomAction, UserInterfaceSequenceHandsPublicPropertiesToTheExecuteSide) {
  auto p = NewPackage();
  p.Row("CustomAction", {"SetPublic", "51", "PUBLICVALUE", "from ui"});
  p.Row("CustomAction", {"SetPrivate", "51", "PrivateValue", "from ui"});
  p.Row("InstallUISequence", {"SetPublic", "", "100"});
  p.Row("InstallUISequence", {"SetPrivate", "", "200"});
  p.Row("InstallUISequence", {"ExecuteAction", "", "1300"});
  Step(p, "Copy", "51", "SEEN", "[PUBLICVALUE]|[PrivateValue]", "100");
  ASSERT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 0u) << Log();
  EXPECT_EQ(DumpedProperty("SEEN", 'S'), "from ui|");
  EXPECT_EQ(DumpedProperty("PrivateValue", 'C'), "from ui");
  EXPECT_EQ(DumpedProperty("SEEN", 'C'), "<absent>");
}

// The progress dialog's Cancel button as the package's tables wire it: a
// confirmation dialog whose Yes runs two actions on the user-interface side
// while the execute side is still inside its action.
class CancelThroughDialogs : public CustomAction {
 protected:
  // ProgressDlg's Cancel spawns CancelDlg. Yes runs StopData and then StopIt, in the order given
  // by the last ControlEvent column, and then exits, while No returns. Transfer waits for
  // STOPFILE, bounded by STOPTIMEOUT, and AfterTransfer runs only if the installation goes on.
  test_package::PackageBuilder DialogPackage() const {
    auto p = NewPackage();
    p.Property("STOPFILE", dir_ / "stop");
    p.Property("STOPTIMEOUT", "20000");
    p.Row("Dialog", {"ProgressDlg", "50", "50", "370", "270", "1", "[ProductName] Setup", "Cancel", "Cancel", "Cancel"});
    p.Row("Dialog", {"CancelDlg", "50", "10", "260", "85", "3", "[ProductName] Setup", "No", "No", "No"});
    p.Row("Dialog", {"FatalError", "50", "50", "370", "270", "3", "[ProductName] Setup", "Finish", "Finish", "Finish"});
    p.Row("Dialog", {"UserExit", "50", "50", "370", "270", "3", "[ProductName] Setup", "Finish", "Finish", "Finish"});
    p.Row("Control", {"ProgressDlg", "Cancel", "PushButton", "304", "243", "56", "17", "3", "", "Cancel", "", ""});
    p.Row("Control", {"CancelDlg", "Text", "Text", "48", "15", "194", "30", "3", "",
                      "Are you sure you want to cancel [ProductName] installation?", "", ""});
    p.Row("Control", {"CancelDlg", "Yes", "PushButton", "72", "57", "56", "17", "3", "", "&Yes", "No", ""});
    p.Row("Control", {"CancelDlg", "No", "PushButton", "132", "57", "56", "17", "3", "", "&No", "Yes", ""});
    for (const char* dialog : {"FatalError", "UserExit"}) {
      p.Row("Control", {dialog, "Title", "Text", "135", "20", "220", "60", "196611", "",
                        std::string("{\\VerdanaBold13}[ProductName] ") + dialog, "", ""});
      p.Row("Control", {dialog, "Finish", "PushButton", "236", "243", "56", "17", "3", "", "&Finish", "", ""});
      p.Row("ControlEvent", {dialog, "Finish", "EndDialog", "Exit", "1", ""});
    }
    p.Row("ControlEvent", {"ProgressDlg", "Cancel", "SpawnDialog", "CancelDlg", "1", ""});
    p.Row("ControlEvent", {"CancelDlg", "Yes", "DoAction", "StopData", "1", "1"});
    p.Row("ControlEvent", {"CancelDlg", "Yes", "DoAction", "StopIt", "1", "2"});
    p.Row("ControlEvent", {"CancelDlg", "Yes", "EndDialog", "Exit", "1", "3"});
    p.Row("ControlEvent", {"CancelDlg", "No", "EndDialog", "Return", "1", ""});
    // StopData puts the product name into CustomActionData for StopIt, whose stop file the first
    // test reads back as "Test Product".
    p.Row("CustomAction", {"StopData", "51", "CustomActionData", "[ProductName]"});
    p.Row("CustomAction", {"StopIt", "65", "Actions", "_Stop@4"});
    // Negative numbers pick the dialog shown at the end: -3 after a failure, -2 after a user exit.
    p.Row("InstallUISequence", {"FatalError", "", "-3"});
    p.Row("InstallUISequence", {"UserExit", "", "-2"});
    p.Row("InstallUISequence", {"ProgressDlg", "", "1200"});
    p.Row("InstallUISequence", {"ExecuteAction", "", "1300"});
    Step(p, "Transfer", "1", "Actions", "_WaitForStop@4", "100");
    Step(p, "AfterTransfer", "51", "AFTER", "ran", "200");
    return p;
  }
};

TEST_F(CancelThroughDialogs, YesRunsTheCancelActionsWhileTheTransferRuns) {
  // The answers are used in order: cancel at 50 percent, yes to CancelDlg, and finish to UserExit.
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "cancel@50,yes,finish");
  EXPECT_EQ(Install(DialogPackage(), "", win::INSTALLUILEVEL_FULL), 1602u) << Log();
  EXPECT_EQ(test_support::ReadFile(dir_ / "stop"), "Test Product");  // written by the user-interface side
  EXPECT_EQ(DumpedProperty("STOPPED"), "yes");
  EXPECT_EQ(DumpedProperty("AFTER"), "<absent>");
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("{\"kind\":\"dialog\",\"name\":\"CancelDlg\",\"title\":\"Test Product Setup\",\"texts\":"
                            "[\"Are you sure you want to cancel Test Product installation?\"],\"answer\":\"yes\"}"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("{\"kind\":\"dialog\",\"name\":\"UserExit\",\"title\":\"Test Product Setup\",\"texts\":"
                            "[\"Test Product UserExit\"],\"answer\":\"finish\"}"),
            std::string::npos)
      << transcript;
}

TEST_F(CancelThroughDialogs, NoReturnsToTheInstallation) {
  test_support::ScopedEnv answers("WINHOST_ANSWERS", "cancel@50,no");
  auto p = DialogPackage();
  // With no stop file written, the shorter STOPTIMEOUT lets Transfer end, so the installation
  // completes and AfterTransfer runs.
  p.Property("STOPTIMEOUT", "300");
  EXPECT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 0u) << Log();
  EXPECT_FALSE(test_support::FileExists(dir_ / "stop"));
  EXPECT_EQ(DumpedProperty("AFTER"), "ran");
  EXPECT_NE(Transcript().find("\"name\":\"CancelDlg\""), std::string::npos);
  EXPECT_NE(Transcript().find("\"answer\":\"no\"}"), std::string::npos);
}

TEST_F(CancelThroughDialogs, FailureShowsTheFatalErrorDialog) {
  auto p = DialogPackage();
  // Broken at 50 runs before Transfer and fails the installation with 1603. The transcript must
  // then show FatalError answered with finish.
  p.Row("CustomAction", {"Broken", "1", "Actions", "Fail"});
  p.Row("InstallExecuteSequence", {"Broken", "", "50"});
  EXPECT_EQ(Install(p, "", win::INSTALLUILEVEL_FULL), 1603u) << Log();
  EXPECT_NE(Transcript().find("\"name\":\"FatalError\""), std::string::npos) << Transcript();
  EXPECT_NE(Transcript().find("\"answer\":\"finish\"}"), std::string::npos) << Transcript();
}

// With handle 0 the record is formatted without a session. The missing fields [3] and [5] and the
// property [ProductName] give empty text, and the {...} group whose field is empty drops out,
// leaving "one-2--".
TEST_F(CustomAction, FormatRecordOutsideASession) {
  const win::MSIHANDLE record = win::MsiCreateRecord(2);
  win::MsiRecordSetStringW(record, 0, u"[1]-[2]-[3]-[ProductName]{-[5]}");
  win::MsiRecordSetStringW(record, 1, u"one");
  win::MsiRecordSetInteger(record, 2, 2);
  char16_t buffer[7];
  win::DWORD size = 7;
  // A buffer of 7 units cannot hold the 7 characters plus the terminator, so the call returns
  // ERROR_MORE_DATA and size reports the length without the terminator.
  EXPECT_EQ(win::MsiFormatRecordW(0, record, buffer, &size), static_cast<win::UINT>(win::ERROR_MORE_DATA));
  EXPECT_EQ(size, 7u);  // "one-2--" needs 7 characters and the terminator
  size = 9;
  char16_t whole[9];
  EXPECT_EQ(win::MsiFormatRecordW(0, record, whole, &size), 0u);
  EXPECT_EQ(std::u16string(whole), u"one-2--");
  // A handle that is not a session, or a zero record handle, fails with ERROR_INVALID_HANDLE.
  EXPECT_EQ(win::MsiFormatRecordW(12345, record, whole, &size), static_cast<win::UINT>(win::ERROR_INVALID_HANDLE));
  EXPECT_EQ(win::MsiFormatRecordW(0, 0, whole, &size), static_cast<win::UINT>(win::ERROR_INVALID_HANDLE));
  win::MsiCloseHandle(record);
}

}  // namespace
}  // namespace engine_test
