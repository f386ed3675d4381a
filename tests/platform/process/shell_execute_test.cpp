// ShellExecuteExW against real programs and scripts: the process handle,
// waiting, exit codes, parameters, the working folder and the default
// handler of non-program files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace {

using test_support::ReadFile;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::WriteFile;

// Prepends a shebang; executable=false leaves mode 0644, so a test can check that scripts run
// without the execute bit.
void WriteScript(const std::string& path, const std::string& body, bool executable = true) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), executable ? 0755 : 0644);
}

// The outcome of one ShellExecuteExW call: its return value, hInstApp as an integer for comparison
// with plain numbers, and the process handle.
struct Started {
  win::BOOL ok;
  std::uintptr_t instance;
  win::HANDLE process;
};

// The wide strings are locals that outlive the call, because info only points at them. Empty
// parameters or an empty folder become null. The default mask asks for a process handle and no UI,
// and the caller must close that handle.
Started Start(const std::string& file, const std::u16string& parameters = u"", const std::string& folder = "",
              win::DWORD mask = win::SEE_MASK_NOCLOSEPROCESS | win::SEE_MASK_FLAG_NO_UI) {
  const std::u16string wide_file = common::FromUtf8(file);
  const std::u16string wide_folder = common::FromUtf8(folder);
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  info.lpFile = wide_file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : wide_folder.c_str();
  info.nShow = 1;
  const win::BOOL ok = win::ShellExecuteExW(&info);
  return {ok, reinterpret_cast<std::uintptr_t>(info.hInstApp), info.hProcess};
}

// dir is declared before machine, so dir.path() exists when WINHOST_ROOT is set to it; swapping
// the two members would break the fixture.
class ShellExecuteTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv machine{"WINHOST_ROOT", dir.path()};
};

TEST_F(ShellExecuteTest, RunsAProgramAndHandsBackAHandleToWaitFor) {
  // The script loops until the file named by its first argument exists and then exits with 7,
  // which lets the test see the process while it is still running.
  WriteScript(dir / "setup.sh", "while [ ! -e \"$1\" ]; do sleep 0.02; done\nexit 7\n");
  const std::string go = dir / "go";
  const Started started = Start(dir / "setup.sh", common::FromUtf8(go));
  ASSERT_TRUE(started.ok);
  // The success case expects hInstApp above 32, while the failure cases below expect small values.
  EXPECT_GT(started.instance, 32u);
  ASSERT_NE(started.process, nullptr);

  win::DWORD code = 0;
  // go does not exist yet, so a 100 ms wait must time out.
  EXPECT_EQ(win::WaitForSingleObject(started.process, 100), win::WAIT_TIMEOUT);
  EXPECT_TRUE(win::GetExitCodeProcess(started.process, &code));
  EXPECT_EQ(code, 259u);  // still running
  // Creating go lets the script leave its loop and exit.
  WriteFile(go, "");
  EXPECT_EQ(win::WaitForSingleObject(started.process, win::INFINITE), win::WAIT_OBJECT_0);
  EXPECT_TRUE(win::GetExitCodeProcess(started.process, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(win::CloseHandle(started.process));
  // After CloseHandle the handle is no longer valid, so the exit code can no longer be read.
  EXPECT_FALSE(win::GetExitCodeProcess(started.process, &code));
}

TEST_F(ShellExecuteTest, PassesParametersSplitThePlatformsWay) {
  // The script writes each argument it received, in brackets, to $OUT.
  WriteScript(dir / "args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"\n");
  struct Case {
    std::u16string parameters;
    std::string words;
  };
  // Backslashes are literal except before a quote: a\\"b c" d gives [a\b c][d], and \" gives a
  // literal quote, while \\plain keeps both backslashes because no quote follows. Doubled quotes
  // inside a quoted part give the cases below.
  const Case cases[] = {
      {u"one two", "[one][two]"},
      {u"\"with blank\" x", "[with blank][x]"},
      {u"a\\\\\"b c\" d", "[a\\b c][d]"},
      {u"\\\"quoted\\\" \\\\plain", "[\"quoted\"][\\\\plain]"},
      {u"two\"\"quotes three\"\"\"quotes", "[twoquotes][three\"quotes]"},
      {u"\"\" empty", "[][empty]"},
      {u"  spaced\t\ttabs  ", "[spaced][tabs]"},
      {u"C:\\Program Files\\x", "[C:\\Program][Files\\x]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string out = dir / "out.txt";
    // OUT is set per case, so each case's words go to the same file and are read back after the
    // process ends.
    ScopedEnv target("OUT", out);
    const Started started = Start(dir / "args.sh", c.parameters);
    ASSERT_TRUE(started.ok);
    ASSERT_EQ(win::WaitForSingleObject(started.process, win::INFINITE), win::WAIT_OBJECT_0);
    win::CloseHandle(started.process);
    EXPECT_EQ(ReadFile(out), c.words);
  }
}

TEST_F(ShellExecuteTest, RunsInTheGivenFolderAndRunsScriptsWithoutExecuteBit) {
  mkdir((dir / "work").c_str(), 0755);
  WriteScript(dir / "work/plain.sh", "pwd > where.txt\nexit 3\n", false);
  // A relative file name is expected to be found in the given folder, and plain.sh has no execute
  // bit yet must still run.
  const Started started = Start("plain.sh", u"", dir / "work");
  ASSERT_TRUE(started.ok);
  ASSERT_EQ(win::WaitForSingleObject(started.process, win::INFINITE), win::WAIT_OBJECT_0);
  win::DWORD code = 0;
  win::GetExitCodeProcess(started.process, &code);
  win::CloseHandle(started.process);
  EXPECT_EQ(code, 3u);
  // pwd in the script shows that the working folder was the given one.
  EXPECT_EQ(ReadFile(dir / "work/where.txt"), dir / "work\n");
}

TEST_F(ShellExecuteTest, OtherFilesGoToTheDefaultHandler) {
  mkdir((dir / "bin").c_str(), 0755);
  WriteScript(dir / "bin/xdg-open", "printf '%s' \"$1\" > \"$OPENED\"\n");
  WriteFile(dir / "readme.txt", "text");
  const std::string opened = dir / "opened";
  ScopedEnv path("PATH", dir / "bin" + ":/usr/bin:/bin");
  ScopedEnv record("OPENED", opened);
  const Started started = Start(dir / "readme.txt");
  ASSERT_TRUE(started.ok);
  ASSERT_EQ(win::WaitForSingleObject(started.process, win::INFINITE), win::WAIT_OBJECT_0);
  win::CloseHandle(started.process);
  // The handler is expected to get the file's full path.
  EXPECT_EQ(ReadFile(opened), dir / "readme.txt");
}

TEST_F(ShellExecuteTest, FailuresGiveTheShellsErrorValues) {
  // The file starts like a program image but cannot run, and PATH below holds only an empty
  // folder, so no handler exists either.
  WriteFile(dir / "data.bin", "\x7f" "ELF not runnable");
  mkdir((dir / "empty").c_str(), 0755);
  ScopedEnv path("PATH", dir / "empty");  // no default handler anywhere
  struct Case {
    std::string file;
    std::uintptr_t instance;
    win::DWORD error;
  };
  // Each failure is expected to return FALSE with a small hInstApp, no process handle and a
  // matching last error. data.bin/x runs a path through a regular file, which gives
  // ERROR_PATH_NOT_FOUND.
  const Case cases[] = {
      {dir / "missing.exe", 2, win::ERROR_FILE_NOT_FOUND},
      {dir / "data.bin" + "/x", 3, win::ERROR_PATH_NOT_FOUND},
      {dir / "data.bin", 31, 1155},
      {"", 2, win::ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Started started = Start(c.file);
    EXPECT_FALSE(started.ok);
    EXPECT_EQ(started.instance, c.instance);
    EXPECT_EQ(started.process, nullptr);
    EXPECT_EQ(win::GetLastError(), c.error);
  }
}

// With a zero mask, no handle comes back, so the test polls for the script's marker file, up to
// 200 times 10 ms.
TEST_F(ShellExecuteTest, WithoutNoCloseProcessNoHandleIsGiven) {
  WriteScript(dir / "quick.sh", "touch \"$0.ran\"\n");
  const Started started = Start(dir / "quick.sh", u"", "", 0);
  EXPECT_TRUE(started.ok);
  EXPECT_EQ(started.process, nullptr);
  for (int i = 0; i < 200 && !test_support::FileExists(dir / "quick.sh.ran"); ++i) usleep(10 * 1000);
  EXPECT_TRUE(test_support::FileExists(dir / "quick.sh.ran"));
}

}  // namespace
