// What every session test of the library has: its own machine, a web server
// on 127.0.0.1 serving a folder, and the test process on the same machine
// (so it sees the same global atoms).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/custom_actions/session/action_package.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"

namespace action_tests {

constexpr const char* kProductCode = "{6C1B5F0E-6A51-4A43-9C1D-6B2F1B7E0A11}";
constexpr const char* kClientProcess = "4242";

class SessionTest : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  void TearDown() override { server.Stop(); }

  /// Serves `size` bytes (a repeating pattern) as files/<name>; returns them.
  std::string Serve(const std::string& name, std::size_t size);
  /// Serves 8 MiB as files/big.msi at 256 KiB/s: 32 s for the whole file,
  /// long enough for a cancel to stop it half-way.
  void ServeSlowBigFile();
  std::string UrlOf(const std::string& name) const { return server.Url("/files/" + name); }
  std::string FilesUrl() const { return server.Url("/files/"); }

  /// Builds the package (failing the test when wixl fails) and installs it
  /// with CLIENTPROCESSID fixed, so that a second process can name its atoms.
  InstallResult Run(const Package& package, std::vector<std::string> properties = {});

  /// Global atoms of this machine.
  bool AtomExists(const std::string& name) const;
  void AddAtom(const std::string& name) const;
  static std::string BusyAtom() { return std::string(kProductCode) + "Tessaly 2.0"; }
  static std::string CancelAtom() { return std::string(kProductCode) + kClientProcess + "Tessaly 2.0-cancel"; }
  static std::string CancelAllAtom() { return std::string(kProductCode) + kClientProcess + "*-cancel"; }

  Machine machine;
  test_support::ScopedEnv same_machine{"WINHOST_ROOT", machine.root()};
  test_support::TempDir files;
  test_support::TempDir packages;
  test_support::HttpFaultServer server{files.path()};
  int built_ = 0;
};

/// `winhost install --log LOG PACKAGE CLIENTPROCESSID=...` on the machine,
/// in a process of its own; killed if the test ends without waiting for it.
class BackgroundInstall {
 public:
  BackgroundInstall(const Machine& machine, const std::string& package, const std::string& log);
  ~BackgroundInstall();
  BackgroundInstall(const BackgroundInstall&) = delete;
  BackgroundInstall& operator=(const BackgroundInstall&) = delete;
  /// Its exit status (-1 when it did not exit normally).
  int Wait();

 private:
  int pid_ = -1;
  bool waited_ = false;
};

}  // namespace action_tests
