// The dialogs at a terminal: the real program on a pseudo-terminal of its
// own, its progress dialog redrawn in place while the download runs, Esc or
// c pressing Cancel, keys answering the modal dialogs and message boxes; and
// a terminal nobody can answer at, which falls back to the scripted answers.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <regex>
#include <set>

#include "download_fixture.h"

namespace dialog_tests {
namespace {

using Clock = std::chrono::steady_clock;

// A program on a pseudo-terminal of `columns` x `rows`: what it writes, and
// keys typed at it.
class TerminalProgram {
 public:
  TerminalProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, int columns, int rows) {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~TerminalProgram() {
    if (pid_ > 0 && status_ < -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }
  const std::string& output() const { return output_; }

  /// Reads what the program writes until `done` holds or `seconds` pass.
  bool WaitUntil(const std::function<bool(const std::string&)>& done, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done(output_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return done(output_);
    }
    return true;
  }
  bool WaitFor(const std::string& text, int seconds) {
    const std::size_t from = output_.size();
    return WaitUntil([&](const std::string& out) { return out.find(text, from) != std::string::npos; }, seconds);
  }

  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  /// The exit status once it ended (reading the rest of its output); -1 when
  /// it did not end within `seconds`.
  int Wait(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        while (ReadSome(100)) {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
      }
      ReadSome(100);
    }
    return -1;
  }

  /// The terminal's line editing and echo, as the program left them.
  bool LinesAndEchoOn() const {
    struct termios settings {};
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
  }

 private:
  bool ReadSome(int timeout_ms) {
    struct pollfd entry {master_, POLLIN, 0};
    if (poll(&entry, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -2;
  std::string output_;
};

std::set<int> PercentagesShown(const std::string& out) {
  std::set<int> shown;
  static const std::regex bar(R"(\] (\d+)%)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), bar); it != std::sregex_iterator(); ++it)
    shown.insert(std::stoi((*it)[1]));
  return shown;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Columns of the longest line that contains `part` (escape sequences included).
std::size_t WidthOfLineWith(const std::string& out, const std::string& part) {
  const auto at = out.find(part);
  if (at == std::string::npos) return 0;
  const auto start = out.find_last_of("\r\n", at);
  const auto end = out.find_first_of("\r\n", at);
  return end - (start == std::string::npos ? 0 : start + 1);
}

// The columns of the widest line the program wrote, its escape sequences
// (cursor moves, line erasing) left out.
std::size_t WidestLine(const std::string& out) {
  static const std::regex escape("\x1b\\[[0-9;]*[A-Za-z]");
  const std::string plain = std::regex_replace(out, escape, "");
  std::size_t widest = 0, columns = 0;
  for (unsigned char c : plain) {
    if (c == '\r' || c == '\n') columns = 0;
    else if ((c & 0xC0) != 0x80) widest = std::max(widest, ++columns);
  }
  return widest;
}

class TerminalDialogs : public DownloadDialogs {
 protected:
  void SetUp() override { Serve(6 << 20, 768 << 10); }  // eight seconds for the whole file
};

TEST_F(TerminalDialogs, TheProgressDialogRedrawsInPlaceAndEscCancelsIt) {
  TerminalProgram program(Command("Tessaly20.msi"), Environment("tty", ""), 80, 30);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitUntil([](const std::string& out) {
    return out.find("Downloaded ") != std::string::npos && PercentagesShown(out).size() >= 3;
  }, 60)) << program.output();
  const std::string drawn = program.output();
  EXPECT_EQ(Count(drawn, "+- Tessaly 2.0 Setup -"), 1u) << "one box, redrawn where it stands:\n" << drawn;
  EXPECT_NE(drawn.find("A\r\x1b[2K|"), std::string::npos) << "lines rewritten after moving the cursor up";
  EXPECT_LE(WidthOfLineWith(drawn, "+- Tessaly 2.0 Setup -"), 79u) << "sized to the terminal";
  EXPECT_NE(drawn.find("| Please wait while the Setup Wizard downloads Tessaly 2.0."), std::string::npos);
  EXPECT_NE(drawn.find("Esc or c: Cancel"), std::string::npos);

  program.Type("\x1b");
  ASSERT_TRUE(program.WaitFor("Are you sure you want to cancel Tessaly 2.0 installation?", 30)) << program.output();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("Tessaly 2.0 Setup Wizard was interrupted", 30)) << program.output();
  program.Type("\r");
  EXPECT_EQ(program.Wait(30), 1602 & 0xFF) << program.output();
  EXPECT_TRUE(program.LinesAndEchoOn()) << "the terminal's settings come back";
  EXPECT_TRUE(DownloadsEmpty());
  const Outcome run = Collect(0, "");
  EXPECT_EQ(run.Rows("\"name\":\"CancelDlg\"").size(), 1u) << run.transcript;
  EXPECT_NE(run.transcript.find(R"("name":"UserExit")"), std::string::npos) << "tty mode keeps the transcript too";
}

TEST_F(TerminalDialogs, ADialogLargerThanTheTerminalIsCutToFitIt) {
  // 370 x 270 dialog units do not fit in 40 x 12: the boxes are cut, the
  // buttons stay, and the progress dialog is still redrawn in place.
  TerminalProgram program(Command("Tessaly20.msi"), Environment("tty", ""), 40, 12);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitUntil([](const std::string& out) { return PercentagesShown(out).size() >= 3; }, 60))
      << program.output();
  EXPECT_EQ(Count(program.output(), "+- Tessaly 2.0 Setup -"), 1u) << program.output();
  EXPECT_NE(program.output().find("<Cancel> |"), std::string::npos) << program.output();
  program.Type("c");
  ASSERT_TRUE(program.WaitFor("<No> |", 30)) << program.output();
  program.Type("y");
  ASSERT_TRUE(program.WaitFor("<Finish>", 30)) << program.output();
  program.Type("\r");
  EXPECT_EQ(program.Wait(30), 1602 & 0xFF) << program.output();
  EXPECT_LE(WidestLine(program.output()), 39u) << program.output();
  EXPECT_TRUE(DownloadsEmpty());
}

TEST_F(TerminalDialogs, CPressesCancelAndEnterTakesTheDefaultNo) {
  TerminalProgram program(Command("Tessaly20.msi"), Environment("tty", ""), 120, 50);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitFor("Downloaded ", 60)) << program.output();
  program.Type("c");
  ASSERT_TRUE(program.WaitFor("Keys: y Yes, n No, Enter No, Esc No", 30)) << program.output();
  program.Type("\r");
  EXPECT_EQ(program.Wait(60), 0) << program.output();
  EXPECT_EQ(test_support::ReadFile(target()), data_);
  EXPECT_EQ(PercentagesShown(program.output()).count(100), 1u);
}

TEST_F(TerminalDialogs, ATerminalNobodyCanAnswerAtTakesTheScriptedAnswers) {
  // No controlling terminal at all: the dialogs fall back to WINHOST_ANSWERS.
  const Outcome run = Install("Tessaly20.msi", "cancel@20,yes,finish", "tty", {"/usr/bin/setsid", "--wait"});
  EXPECT_EQ(run.exit_code, 1602 & 0xFF) << run.output << run.log;
  EXPECT_NE(run.transcript.find(R"("name":"CancelDlg")"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find(R"("answer":"finish")"), std::string::npos) << run.transcript;
}

TEST_F(TerminalDialogs, AJobInTheBackgroundOfTheTerminalTakesTheScriptedAnswers) {
  // A shell with job control starts it in the background: reading a key
  // there would stop it, so nobody can answer and nothing waits.
  std::string command = "exec 0</dev/null; set -m; ";
  for (const std::string& part : Command("Tessaly20.msi")) command += "'" + part + "' ";
  command += "& wait $!; echo \"status $?\"";
  std::vector<std::string> env = Environment("tty", "cancel@20,yes,finish");
  env.push_back("PATH=/usr/bin:/bin");
  TerminalProgram program({"/bin/sh", "-c", command}, env, 80, 24);
  ASSERT_TRUE(program.started());
  EXPECT_TRUE(program.WaitFor("status 66", 60)) << program.output();  // 1602 & 0xFF
  EXPECT_EQ(program.Wait(10), 0) << program.output();
  const Outcome run = Collect(0, "");
  EXPECT_NE(run.transcript.find(R"("name":"CancelDlg","title":"Tessaly 2.0 Setup")"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find(R"("answer":"finish")"), std::string::npos) << run.transcript;
  EXPECT_TRUE(DownloadsEmpty());
}

TEST(TerminalMessageBox, AKeyAnswersItAndTheTerminalComesBack) {
  test_support::TempDir root;
  TerminalProgram program({test_support::BuildDir() + "/bin/setup", "/?"},
                          {"WINHOST_ROOT=" + root.path(), "XDG_RUNTIME_DIR=" + root.path(), "WINHOST_UI=tty",
                           "WINHOST_TRANSCRIPT=" + (root / "transcript.jsonl")},
                          80, 24);
  ASSERT_TRUE(program.WaitFor("Answer (o=OK; Enter=OK): ", 30)) << program.output();
  program.Type("x");  // no button of this box
  program.Type("o");
  EXPECT_EQ(program.Wait(30), 0) << program.output();
  EXPECT_TRUE(program.LinesAndEchoOn());
  EXPECT_NE(test_support::ReadFile(root / "transcript.jsonl").find("\"answer\":\"ok\""), std::string::npos);
}

}  // namespace
}  // namespace dialog_tests
