// A machine on which build/bin/setup runs end to end: a private profile,
// temporary folder and setup lock, a web server on 127.0.0.1 offering
// sample builds of the product signed under a test PKI, and what a run
// left behind (transcript, installer log, products, files).
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/setup/support/setup_test_support.h"
#include "tests/support/http_fault_server.h"
#include "tests/support/test_support.h"

namespace setup_machine {

/// Builds by name, made and signed once per test program on first use:
/// "first" (2.0.6.106), "second" (2.0.7.110, another package code),
/// "per_user", "no_location", "restart" (3010), "fails",
/// "ignores_removal" (its removal succeeds and leaves it installed),
/// "large" (a payload of 24 MiB, for runs that take a while).
/// Returns the signed file's path; a failure to make it fails the test.
const std::string& SignedBuild(const std::string& name);
/// The package code of a build, as the installer records it.
std::string PackageCodeOf(const std::string& name);

/// A setup started in the background.
class BackgroundSetup {
 public:
  BackgroundSetup(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~BackgroundSetup();  ///< kills it when still running
  BackgroundSetup(const BackgroundSetup&) = delete;
  BackgroundSetup& operator=(const BackgroundSetup&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  /// Kills it with SIGKILL and waits for it.
  void Kill();
  /// Freezes it (SIGSTOP) and lets it go on (SIGCONT), as a machine too
  /// busy to give it time would.
  void Freeze();
  void Thaw();
  /// Waits for its end; its exit code, -1 when it did not exit normally.
  int Wait();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

class SetupMachine {
 public:
  SetupMachine();
  ~SetupMachine();

  /// Offers `build` as the product package the setup finds first.
  void Serve(const std::string& build);
  test_support::HttpFaultServer& server() { return *server_; }
  std::string FilesUrl() const { return server_->Url("/files/"); }
  /// The served file's URL path.
  static std::string ServedPath() { return "/files/Tessaly20Vx64.msi"; }

  /// Environment entries of this machine for a child process.
  std::vector<std::string> Environment(const std::string& answers = "") const;
  /// build/bin/setup /s <files URL> `arguments`, waited for; started in
  /// `folder` when one is given.
  test_support::ProcessResult RunSetup(const std::vector<std::string>& arguments, const std::string& answers = "",
                                       const std::string& folder = "") const;
  std::unique_ptr<BackgroundSetup> StartSetup(const std::vector<std::string>& arguments,
                                              const std::string& answers = "",
                                              const std::string& transcript = "") const;
  /// build/bin/winhost `arguments` on this machine.
  test_support::ProcessResult Winhost(const std::vector<std::string>& arguments) const;
  /// `winhost products`, one map per product; fails the test when the
  /// command fails or a line is not a product.
  std::vector<std::map<std::string, std::string>> Products() const;

  const std::string& root() const { return scratch_.root(); }
  const std::string& temp_folder() const { return temp_.path(); }
  std::string desktop() const { return scratch_.desktop(); }
  /// Where the download stage leaves the package without /d.
  std::string Downloaded() const { return temp_.path() + "/Tessaly20.msi"; }
  /// Names in the temporary folder, sorted.
  std::vector<std::string> TempEntries() const;
  /// The per-machine product's folder, below drive_c.
  std::string ProgramFolder() const;

  std::vector<setup_test::TranscriptEntry> Transcript() const { return scratch_.Boxes(); }
  std::string transcript_path() const { return scratch_.transcript_path(); }
  /// Texts of the setup's own message boxes, in order.
  std::vector<std::string> SetupBoxes() const;
  /// Empties the transcript between runs.
  void ForgetTranscript() const;

 private:
  setup_test::ScratchMachine scratch_;
  test_support::TempDir temp_;
  test_support::TempDir runtime_;
  test_support::TempDir served_;
  std::unique_ptr<test_support::HttpFaultServer> server_;
};

/// The installer log's record of the command line of each installation.
std::vector<std::string> LoggedCommandLines(const std::string& log);

}  // namespace setup_machine
