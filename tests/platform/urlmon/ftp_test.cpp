// ftp: URLs through the same service, against a tiny passive-mode responder
// on 127.0.0.1 that serves one file and can cut the first data connection.
#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/platform/urlmon/download_fixture.h"

namespace urlmon_test {
namespace {

int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Waits up to the given number of milliseconds for a pending connection and accepts it, or returns
// -1 on timeout. This lets the server thread check its stop flag every 100 ms instead of blocking
// in accept.
int AcceptWithin(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, milliseconds) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

/// Serves `content` as /pub/<name>; the first RETR is cut after `cut` bytes
/// when cut >= 0.  Control connections are handled one after another.
class FtpResponder {
 public:
  // The thread starts only after the listening socket exists, and it serves control connections
  // one after another until stop_ is set.
  FtpResponder(std::string name, std::string content, long cut)
      : name_(std::move(name)), content_(std::move(content)), cut_(cut) {
    listen_fd_ = Listen(port_);
    thread_ = std::thread([this] {
      while (!stop_) {
        const int control = AcceptWithin(listen_fd_, 100);
        if (control >= 0) Session(control), close(control);
      }
    });
  }
  // Setting stop_ ends the loop within one 100 ms poll. The join comes before the close so the
  // thread is no longer polling the socket when it is closed.
  ~FtpResponder() {
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }
  std::string Url(const std::string& name) const { return "ftp://127.0.0.1:" + std::to_string(port_) + "/pub/" + name; }
  std::vector<std::string> Commands() {
    std::lock_guard guard(lock_);
    return commands_;
  }

 private:
  static void Say(int fd, const std::string& line) { send(fd, (line + "\r\n").data(), line.size() + 2, MSG_NOSIGNAL); }

  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (recv(fd, &c, 1, 0) == 1) {
      if (c == '\n') return true;
      if (c != '\r') line += c;
    }
    return false;
  }

  // Answers one control connection line by line. offset holds a REST position until the next RETR
  // uses it and is then reset to 0. data_listen holds the passive socket of the latest EPSV, and
  // each new EPSV replaces it.
  void Session(int control) {
    Say(control, "220 ready");
    int data_listen = -1;
    long offset = 0;
    std::string line;
    while (ReadLine(control, line)) {
      {
        std::lock_guard guard(lock_);
        commands_.push_back(line);
      }
      // verb is the text before the first space, and arg is everything after it, or empty when
      // there is no space; for example, CWD pub gives CWD and pub.
      const std::string verb = line.substr(0, line.find(' '));
      const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
      if (verb == "USER") Say(control, "331 password please");
      else if (verb == "PASS") Say(control, "230 logged in");
      else if (verb == "PWD") Say(control, "257 \"/\"");
      else if (verb == "CWD") Say(control, arg == "pub" ? "250 ok" : "550 no such folder");
      else if (verb == "TYPE") Say(control, "200 binary");
      else if (verb == "SIZE") Say(control, arg == name_ ? "213 " + std::to_string(content_.size()) : "550 not found");
      else if (verb == "REST") offset = std::stol(arg), Say(control, "350 restarting");
      else if (verb == "EPSV") {
        int port = 0;
        if (data_listen >= 0) close(data_listen);
        data_listen = Listen(port);
        Say(control, "229 passive (|||" + std::to_string(port) + "|)");
      } else if (verb == "RETR") {
        if (arg != name_) {
          Say(control, "550 not found");
          continue;
        }
        Say(control, "150 sending");
        // The client must connect to the passive port after the 150 reply. If it has not done so
        // within 2 s, no data is sent, but the closing reply is still given.
        const int data = AcceptWithin(data_listen, 2000);
        long end = static_cast<long>(content_.size());
        // The cut applies to the first RETR only. With cut_ at 100000 and no REST, end becomes
        // 100000 and a 426 reply follows. A later RETR after REST 100000 sends the rest of the
        // file and ends with 226.
        const bool cut = cut_ >= 0 && !cut_done_;
        if (cut) end = std::min(end, offset + cut_), cut_done_ = true;
        if (data >= 0) {
          send(data, content_.data() + offset, static_cast<std::size_t>(end - offset), MSG_NOSIGNAL);
          close(data);
        }
        Say(control, cut ? "426 connection closed; transfer aborted" : "226 done");
        offset = 0;
      } else if (verb == "QUIT") {
        Say(control, "221 bye");
        break;
      } else {
        Say(control, "502 not implemented");
      }
    }
    if (data_listen >= 0) close(data_listen);
  }

  std::string name_, content_;
  long cut_;
  bool cut_done_ = false;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

TEST_F(DownloadTest, FtpDownloadsReportsAndMissingFiles) {
  FtpResponder ftp("Tessaly20.msi", content, -1);
  ASSERT_EQ(Download(ftp.Url("Tessaly20.msi"), root / "out/f.msi"), win::S_OK);
  EXPECT_EQ(test_support::ReadFile(root / "out/f.msi"), content);
  EXPECT_EQ(callback.reports.front().text, u"127.0.0.1");
  EXPECT_EQ(callback.reports.back().status, win::BINDSTATUS_ENDDOWNLOADDATA);
  EXPECT_EQ(callback.reports.back().total, kSize);

  EXPECT_EQ(Download(ftp.Url("missing.msi"), root / "out/m.msi"), win::INET_E_OBJECT_NOT_FOUND);
  ExpectOutputFolderHolds({"f.msi"});
}

TEST_F(DownloadTest, FtpTransferCutShortIsResumed) {
  FtpResponder ftp("Tessaly20.msi", content, 100 * 1000);
  ASSERT_EQ(Download(ftp.Url("Tessaly20.msi"), root / "out/f.msi"), win::S_OK);
  EXPECT_EQ(test_support::ReadFile(root / "out/f.msi"), content);
  const auto commands = ftp.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "REST 100000"), commands.end());
  EXPECT_EQ(callback.Count(win::BINDSTATUS_BEGINDOWNLOADDATA), 1);
}

}  // namespace
}  // namespace urlmon_test
