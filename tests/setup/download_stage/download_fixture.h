// A machine for the download stage's tests: a private profile and temporary
// folder, a web server on 127.0.0.1 offering product packages signed under
// a test PKI (made with openssl and osslsigncode), and what a run left.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/setup/support/setup_test_support.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"

namespace download_test {

/// Product packages made once per test program: "signed.msi" (by the test
/// publisher, whose root the machines trust), "unsigned.msi", "altered.msi"
/// (signed, then one byte of a table changed), "stranger.msi" (signed
/// under a root nobody trusts) and "big.msi" (signed, 3 MiB, for transfers
/// that take a while).
struct Products {
  std::string error;  ///< what failed while making them
  std::string trusted_root;
  std::map<std::string, std::string> files;
  std::string Bytes(const std::string& name) const { return test_support::ReadFile(files.at(name)); }
};
const Products& ProductPackages();

/// One test's machine.  Its temporary folder (TMPDIR) is created empty, so
/// that whatever a run leaves there can be listed.
class DownloadMachine {
 public:
  /// `profile` entries ("WINHOST_ARCH=amd64" ...) complete the machine.
  explicit DownloadMachine(const std::vector<std::string>& profile = {"WINHOST_VERSION=10.0", "WINHOST_ARCH=amd64"});
  ~DownloadMachine();

  /// Puts product package `product` at `path` under the served folder.
  void Serve(const std::string& path, const std::string& product);
  test_support::HttpFaultServer& server() { return *server_; }
  /// http://127.0.0.1:PORT/files/
  std::string FilesUrl() const { return server_->Url("/files/"); }
  /// The served folder itself, for locations that are paths.
  const std::string& served_folder() const { return served_.path(); }

  const std::string& temp_folder() const { return temp_.path(); }
  /// Names in the temporary folder, sorted.
  std::vector<std::string> TempEntries() const;
  /// Paths the server was asked for, in order.
  std::vector<std::string> RequestedPaths() const;

  std::vector<setup_test::TranscriptEntry> Boxes() const { return scratch_->Boxes(); }
  /// Full environment entries for a child process, with scripted answers.
  std::vector<std::string> Environment(const std::string& answers = "") const;
  /// Runs build/bin/setup with `arguments` and `answers`.
  test_support::ProcessResult RunSetup(const std::vector<std::string>& arguments, const std::string& answers = "") const;

 private:
  test_support::TempDir temp_;
  test_support::TempDir served_;
  std::vector<std::string> profile_;
  std::unique_ptr<setup_test::ScratchMachine> scratch_;
  std::unique_ptr<test_support::HttpFaultServer> server_;
  std::vector<std::unique_ptr<test_support::ScopedEnv>> env_;
};

/// What the user was shown, progress rows left out: "Name" for a dialog
/// ("ProgressDlg", "FatalError" ...), "box: text" for a message box.
std::vector<std::string> Shown(const std::vector<setup_test::TranscriptEntry>& boxes);

/// True when `row` is the download package's progress dialog for `product`,
/// with its title and texts as the user sees them.
bool IsProgressDialogOf(const setup_test::TranscriptEntry& row, const std::string& product);

/// Transcript rows of one kind and name ("dialog", "FatalError").
std::vector<setup_test::TranscriptEntry> Rows(const std::vector<setup_test::TranscriptEntry>& boxes,
                                              const std::string& kind, const std::string& name = "");

}  // namespace download_test
