// The download package's dialogs over a real, slow download: a package with
// the dialog tables and the built MsiDownload2 in its Binary table, installed
// with `winhost install --ui full` against a throttled web server on
// 127.0.0.1, on a machine of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_fault_server.h"
#include "support/test_support.h"

namespace dialog_tests {

/// What an installation left: its exit status, output, log and transcript.
struct Outcome {
  int exit_code = -1;
  std::string output;
  std::string log;
  std::string transcript;
  /// The transcript's rows that contain `part`.
  std::vector<std::string> Rows(const std::string& part) const;
};

/// The "percent" of a progress row; -1 when it has none.
int PercentOf(const std::string& row);

class DownloadDialogs : public ::testing::Test {
 protected:
  void SetUp() override { Serve(3 << 20, 768 << 10); }  // four seconds for the whole file
  void TearDown() override { server.Stop(); }
  /// Serves files/Tessaly20.msi: `size` bytes at `bytes_per_second`.
  void Serve(std::size_t size, std::int64_t bytes_per_second);

  std::string downloads() const { return work / "downloads"; }
  std::string target() const { return downloads() + "/Tessaly20.msi"; }
  std::string log() const { return work / "install.log"; }
  std::string transcript() const { return work / "transcript.jsonl"; }
  bool DownloadsEmpty() const;

  /// `winhost install --log ... --ui full PACKAGE` with the download
  /// properties for DOWNLOADFILE `file`.
  std::vector<std::string> Command(const std::string& file) const;
  /// This machine's environment with WINHOST_UI `ui` and WINHOST_ANSWERS.
  std::vector<std::string> Environment(const std::string& ui, const std::string& answers) const;
  /// Runs Command(file) with standard input from /dev/null; `prefix` goes
  /// before it (a program that runs it).
  Outcome Install(const std::string& file, const std::string& answers, const std::string& ui = "script",
                  const std::vector<std::string>& prefix = {}) const;
  Outcome Collect(int exit_code, std::string output) const;

  /// The package installed: one with its own copy of the dialog tables and
  /// the download actions, made once per test.
  virtual std::string Package() const;

  test_support::TempDir root, temp, work, files;
  test_support::HttpFaultServer server{files.path()};
  std::string data_;
};

}  // namespace dialog_tests
