// Shared set-up of the download tests: a machine root, a served folder with
// a test file, the fault server, and helpers to download and to look for
// leftovers.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/text.h"
#include "tests/platform/urlmon/recording_callback.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"
#include "win/urlmon.h"

namespace urlmon_test {

/// Deterministic, non-repeating-looking content of `size` bytes.
inline std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

inline std::u16string Wide(const std::string& text) { return common::FromUtf8(text); }

/// Names in a folder (without . and ..).
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

/// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class DownloadTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kSize = 300 * 1024;

  void SetUp() override {
    mkdir((root / "served").c_str(), 0755);
    mkdir((root / "out").c_str(), 0755);
    test_support::WriteFile(root / "served/Tessaly20.msi", content);
    ASSERT_TRUE(server.Start());
  }

  win::HRESULT Download(const std::string& url, const std::string& target) {
    return win::URLDownloadToFileW(nullptr, Wide(url).c_str(), Wide(target).c_str(), 0, &callback);
  }

  /// Nothing but `expected` is in the output folder.
  void ExpectOutputFolderHolds(const std::vector<std::string>& expected) {
    EXPECT_EQ(FolderNames(root / "out"), expected);
  }

  test_support::TempDir root;
  test_support::ScopedEnv machine{"WINHOST_ROOT", root.path()};
  test_support::ScopedEnv cache{"XDG_CACHE_HOME", root / "cache"};
  // No proxy of the machine's may come between the tests and their servers.
  test_support::ScopedEnv no_proxy_http{"http_proxy", ""};
  test_support::ScopedEnv no_proxy_https{"https_proxy", ""};
  test_support::ScopedEnv no_proxy_https_upper{"HTTPS_PROXY", ""};
  test_support::ScopedEnv no_proxy_ftp{"ftp_proxy", ""};
  test_support::ScopedEnv no_proxy_all{"all_proxy", ""};
  test_support::ScopedEnv no_proxy_all_upper{"ALL_PROXY", ""};
  test_support::ScopedEnv stall{"WINHOST_STALL_TIMEOUT", "2"};
  test_support::ScopedEnv connect{"WINHOST_CONNECT_TIMEOUT", "5"};
  std::string content = Pattern(kSize);
  test_support::HttpFaultServer server{root / "served"};
  RecordingCallback callback;
};

}  // namespace urlmon_test
