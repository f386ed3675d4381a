// Named mutexes: seen by every process of the user, owned by one thread at a
// time, and free again when their holder dies.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/support/test_support.h"
#include "win/kernel.h"

namespace {

using test_support::BuildDir;

// Members are constructed in declaration order, so both temporary directories exist before
// XDG_RUNTIME_DIR and WINHOST_ROOT are set to their paths for the fixture's lifetime.
class MutexTest : public ::testing::Test {
 protected:
  test_support::TempDir runtime;
  test_support::TempDir root;
  test_support::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path()};
  test_support::ScopedEnv root_env{"WINHOST_ROOT", root.path()};

  // The probe exits with 3 when the named mutex already existed and with 0 when it created it, so
  // another process's view of a lock can be read from its exit code.
  static std::string Probe() { return BuildDir() + "/tests/mutex_probe"; }
  static std::string Winhost() { return BuildDir() + "/bin/winhost"; }
};

struct Opened {
  win::HANDLE handle;
  win::DWORD error;
};
// The last error is set to a sentinel first. A returned ERROR_SUCCESS then proves that
// CreateMutexW cleared the code itself rather than leaving an earlier one.
Opened Open(const char16_t* name, bool owned = false) {
  win::SetLastError(12345);
  win::HANDLE handle = win::CreateMutexW(nullptr, owned ? win::TRUE : win::FALSE, name);
  return {handle, win::GetLastError()};
}

TEST_F(MutexTest, SecondOpenSeesTheFirstWhateverTheNamespacePrefix) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    bool same;
  };
  const Case cases[] = {
      {u"Global\\_MSISETUP_{X}", u"_MSISETUP_{X}", true},
      {u"_MSISETUP_{X}", u"Global\\_MSISETUP_{X}", true},
      {u"Local\\a", u"Global\\a", true},
      {u"a", u"A", false},  // names keep their case
      {u"dir\\a", u"dir/a", false},
      {u"x", u"x ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(c.first) + " / " + common::ToUtf8(c.second));
    const Opened a = Open(c.first);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(a.error, win::ERROR_SUCCESS);
    const Opened b = Open(c.second);
    ASSERT_NE(b.handle, nullptr);
    // The second open reports ERROR_ALREADY_EXISTS only when both names refer to the same mutex.
    EXPECT_EQ(b.error, c.same ? win::ERROR_ALREADY_EXISTS : win::ERROR_SUCCESS);
    win::CloseHandle(b.handle);
    win::CloseHandle(a.handle);
    // With every handle closed the name is free again.
    const Opened again = Open(c.first);
    EXPECT_EQ(again.error, win::ERROR_SUCCESS);
    win::CloseHandle(again.handle);
  }
}

TEST_F(MutexTest, OwnershipIsPerThreadAndRecursive) {
  // Created owned, the mutex holds an ownership count of one for this thread.
  const Opened mine = Open(u"Global\\owned", true);
  ASSERT_NE(mine.handle, nullptr);
  EXPECT_EQ(win::WaitForSingleObject(mine.handle, 0), win::WAIT_OBJECT_0);  // recursive
  win::DWORD other_result = 0;
  // Another thread cannot take a mutex that this thread owns, so its 50 ms wait times out.
  std::thread([&] { other_result = win::WaitForSingleObject(mine.handle, 50); }).join();
  EXPECT_EQ(other_result, win::WAIT_TIMEOUT);
  win::BOOL other_release = win::TRUE;
  // A thread that does not own the mutex cannot release it either.
  std::thread([&] { other_release = win::ReleaseMutex(mine.handle); }).join();
  EXPECT_EQ(other_release, win::FALSE);
  // The creation and the recursive wait each took one count, so exactly two releases succeed and
  // the third fails.
  EXPECT_EQ(win::ReleaseMutex(mine.handle), win::TRUE);
  EXPECT_EQ(win::ReleaseMutex(mine.handle), win::TRUE);
  EXPECT_EQ(win::ReleaseMutex(mine.handle), win::FALSE);
  // Once the mutex is fully released, another thread can take it at once. That thread releases it
  // again, so the close below leaves nothing held.
  std::thread([&] {
    other_result = win::WaitForSingleObject(mine.handle, 1000);
    win::ReleaseMutex(mine.handle);
  }).join();
  EXPECT_EQ(other_result, win::WAIT_OBJECT_0);
  win::CloseHandle(mine.handle);
}

TEST_F(MutexTest, ExistingMutexIsNotOwnedByTheSecondCreator) {
  const Opened first = Open(u"shared");
  // Asking for ownership when the mutex already exists opens it without taking it, so the release
  // that follows fails.
  const Opened second = Open(u"shared", true);
  EXPECT_EQ(second.error, win::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(win::ReleaseMutex(second.handle), win::FALSE);
  win::CloseHandle(second.handle);
  win::CloseHandle(first.handle);
}

TEST_F(MutexTest, HoldMutexMakesAnotherProcessSeeTheLockAndPassesTheExitCode) {
  struct Case {
    std::vector<std::string> command;
    int exit_code;
    const char* output;
  };
  const std::string name = "Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
  const std::string bare = "_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}";
  const Case cases[] = {
      {{Probe(), name}, 3, "exists"},
      {{Probe(), bare}, 3, "exists"},
      {{Probe(), "Global\\other"}, 0, "new"},
      {{Probe(), name, "--wait", "100"}, 3, "wait 258"},
      {{"/bin/sh", "-c", "exit 7"}, 7, ""},
  };
  for (const auto& c : cases) {
    // winhost hold-mutex takes the named mutex, runs the command after "--" and exits with that
    // command's exit code.
    std::vector<std::string> argv = {Winhost(), "hold-mutex", name, "--"};
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    const auto result = test_support::Run(argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // The probe cases each expect a line from the probe. The empty string of the shell case is
    // found in any output, so there only the exit code counts.
    EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
  }
  // After the holder is gone nothing is held.
  EXPECT_EQ(test_support::Run({Probe(), name}).output, "new\n");
}

TEST_F(MutexTest, HoldMutexRejectsAMissingCommand) {
  // A missing "--", or nothing after it, is a usage error with exit code 2.
  for (const std::vector<std::string>& argv : {std::vector<std::string>{Winhost(), "hold-mutex", "x"},
                                               {Winhost(), "hold-mutex", "x", "--"},
                                               {Winhost(), "hold-mutex", "x", "true"}})
    EXPECT_EQ(test_support::Run(argv).exit_code, 2);
  // A command that cannot be run gives exit code 127.
  EXPECT_EQ(test_support::Run({Winhost(), "hold-mutex", "x", "--", "/nonexistent/program"}).exit_code, 127);
}

TEST_F(MutexTest, KilledHolderLeavesTheMutexFreeAndAbandoned) {
  const std::string name = "Global\\killed";
  // The child becomes the holder by exec'ing winhost. _exit(127) runs only if execl returns, and
  // unlike exit it runs no exit handlers of the copied process.
  const pid_t holder = fork();
  if (holder == 0) {
    // Own process group, output away from the test's pipe: the orphaned
    // "sleep" must not keep the test runner waiting.
    setpgid(0, 0);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execl(Winhost().c_str(), "winhost", "hold-mutex", name.c_str(), "--", "/bin/sleep", "30", nullptr);
    _exit(127);
  }
  bool held = false;
  // Polls the probe up to 200 times, 20 ms apart, about 4 seconds in all, until it reports that
  // the holder has created the mutex.
  for (int i = 0; i < 200 && !held; ++i) {
    held = test_support::Run({Probe(), name}).exit_code == 3;
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(held);
  const Opened waiting = Open(u"Global\\killed");
  EXPECT_EQ(waiting.error, win::ERROR_ALREADY_EXISTS);
  // While the holder lives, the mutex is owned elsewhere, so a short wait times out.
  EXPECT_EQ(win::WaitForSingleObject(waiting.handle, 50), win::WAIT_TIMEOUT);
  kill(holder, SIGKILL);
  // waitpid reaps the killed holder, so the wait below runs after it has gone.
  waitpid(holder, nullptr, 0);
  // The holder's "sleep" lives on, but it holds nothing.
  EXPECT_EQ(win::WaitForSingleObject(waiting.handle, 5000), win::WAIT_ABANDONED);
  // The abandoned wait still grants ownership to this thread, so this release succeeds.
  EXPECT_EQ(win::ReleaseMutex(waiting.handle), win::TRUE);
  win::CloseHandle(waiting.handle);
  EXPECT_EQ(test_support::Run({Probe(), name}).output, "new\n");
  // The negative pid signals the child's whole process group, which setpgid created, so the
  // orphaned sleep is killed too.
  kill(-holder, SIGKILL);
}

}  // namespace
