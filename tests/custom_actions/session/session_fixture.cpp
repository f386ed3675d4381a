// The session tests' shared fixture.
#include "tests/custom_actions/session/session_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/text.h"
#include "win/atoms.h"

namespace action_tests {

// The mkdir's result is ignored, so a second Serve reuses the existing folder. Byte i is 'A' +
// (i*7 + i/251) % 26, so i=0 gives 'A', i=1 gives 'H' and i=251 gives 'Q'. The i/251 term shifts
// the pattern every 251 bytes, so it does not simply repeat every 26 bytes.
std::string SessionTest::Serve(const std::string& name, std::size_t size) {
  mkdir((files / "files").c_str(), 0755);
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  test_support::WriteFile(files / ("files/" + name), data);
  return data;
}

// built_ is incremented first, so the first run's folder is "1". The package is built in a scratch
// folder and renamed into the numbered folder, so it survives the scratch folder's removal.
InstallResult SessionTest::Run(const Package& package, std::vector<std::string> properties) {
  const std::string folder = packages / std::to_string(++built_);
  mkdir(folder.c_str(), 0755);
  std::string error;
  test_support::TempDir scratch;
  const std::string path = BuildPackage(scratch, package, &error);
  EXPECT_FALSE(path.empty()) << error;
  const std::string kept = folder + "/package.msi";
  rename(path.c_str(), kept.c_str());
  // CLIENTPROCESSID goes last, after any properties the caller passed.
  properties.push_back(std::string("CLIENTPROCESSID=") + kClientProcess);
  return machine.Install(kept, properties);
}

// GlobalFindAtomW returns 0 when no atom of that name exists.
bool SessionTest::AtomExists(const std::string& name) const {
  return win::GlobalFindAtomW(common::FromUtf8(name).c_str()) != 0;
}

void SessionTest::AddAtom(const std::string& name) const {
  ASSERT_NE(win::GlobalAddAtomW(common::FromUtf8(name).c_str()), 0) << name;
}

void SessionTest::ServeSlowBigFile() {
  Serve("big.msi", 8 << 20);
  test_support::Behaviour slow;
  slow.bytes_per_second = 256 << 10;
  server.SetBehaviour("/files/big.msi", slow);
}

// The path, the property and the environment are all built before fork, so the child only applies
// them and calls exec. _exit(127) ends the child when exec fails.
BackgroundInstall::BackgroundInstall(const Machine& machine, const std::string& package, const std::string& log) {
  const std::string winhost = test_support::BuildDir() + "/bin/winhost";
  const std::string client = std::string("CLIENTPROCESSID=") + kClientProcess;
  const std::vector<std::string> env = machine.Environment();
  pid_ = fork();
  if (pid_ == 0) {
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    execl(winhost.c_str(), winhost.c_str(), "install", "--log", log.c_str(), package.c_str(), client.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
}

// An install the test never waited for is killed and then reaped, so it cannot outlive the test or
// linger as a zombie.
BackgroundInstall::~BackgroundInstall() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

// waitpid blocks until the child ends. A child ended by a signal, such as the destructor's
// SIGKILL, gives -1.
int BackgroundInstall::Wait() {
  int status = 0;
  waitpid(pid_, &status, 0);
  waited_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace action_tests
