// A machine on which build/bin/setup runs end to end (tests may use POSIX).
#include "tests/setup/support/setup_machine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/setup/support/sample_product.h"
#include "trust_fixtures.h"

namespace setup_machine {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargePayload = 24u << 20;

// The names SignedBuild accepts, each mapped to a Build whose unset fields keep their defaults
// from sample_product::Build. For example, "second" differs from "first" only in its version
// string. A name not in the map makes .at() throw std::out_of_range inside SignedBuild.
const std::map<std::string, sample_product::Build>& BuildsByName() {
  // A function-local static, so the map is built once, on the first call, and C++ makes that
  // initialisation thread-safe.
  static const std::map<std::string, sample_product::Build> builds = {
      {"first", {}},
      {"second", {.version = "2.0.7.110"}},
      {"per_user", {.per_user = true}},
      {"no_location", {.records_install_location = false}},
      {"restart", {.asks_restart = true}},
      {"fails", {.fails = true}},
      {"ignores_removal", {.on_removal = sample_product::OnRemoval::Ignored}},
      {"large", {.payload_bytes = kLargePayload}},
  };
  return builds;
}

// The test PKI and the signed builds made so far, for the whole program.
struct Workshop {
  // Holds the PKI and every package made so far. It lasts as long as the program because the
  // Workshop itself is a function-local static.
  test_support::TempDir folder;
  std::unique_ptr<trust_fixtures::TestPki> pki;
  std::map<std::string, std::string> signed_builds;
  // Guards signed_builds and the making of builds, so two threads never make or sign a build at
  // the same time.
  std::mutex lock;

  Workshop() {
    fs::create_directories(folder / "pki");
    // If the PKI fails, the constructor throws out of TheWorkshop's first call. A static whose
    // initialisation throws is tried again on the next call, so a later test retries.
    pki = std::make_unique<trust_fixtures::TestPki>(folder / "pki");
    if (!pki->ok()) throw std::runtime_error("test PKI: " + pki->error());
  }
};

Workshop& TheWorkshop() {
  static Workshop workshop;
  return workshop;
}

}  // namespace

// Memoised: the first call for a name makes the unsigned package in the workshop folder, signs it
// into <name>.msi, deletes the unsigned file and caches the path. The returned reference points
// into the std::map, whose nodes stay where they are as other names are added. The lock is held
// for the whole build, so callers asking for other names wait.
const std::string& SignedBuild(const std::string& name) {
  Workshop& workshop = TheWorkshop();
  std::lock_guard guard(workshop.lock);
  auto found = workshop.signed_builds.find(name);
  if (found != workshop.signed_builds.end()) return found->second;
  std::string error;
  const std::string plain = sample_product::Make(workshop.folder.path(), name + ".unsigned.msi", BuildsByName().at(name), &error);
  // Make signals failure with an empty path, with the tools' output left in error.
  if (plain.empty()) throw std::runtime_error("making build " + name + ": " + error);
  const std::string signed_path = workshop.folder / (name + ".msi");
  if (!trust_fixtures::SignFile(*workshop.pki, plain, signed_path)) throw std::runtime_error("signing build " + name);
  fs::remove(plain);
  // Caches the path and returns a reference to the map's own copy.
  return workshop.signed_builds[name] = signed_path;
}

std::string PackageCodeOf(const std::string& name) {
  const std::string path = SignedBuild(name);
  const auto listed = test_support::Run({"/usr/bin/msiinfo", "suminfo", path});
  const std::string marker = "Revision number (UUID): ";
  const auto at = listed.output.find(marker);
  // When the marker is missing, this returns text carrying msiinfo's output instead of throwing. A
  // comparison with the expected code then fails and shows that output.
  if (at == std::string::npos) return "(unreadable: " + listed.output + ")";
  // Takes the 38 characters after the marker, which is the length of a braced GUID such as
  // kProductCode.
  return listed.output.substr(at + marker.size(), 38);
}

BackgroundSetup::BackgroundSetup(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // If fork fails, pid_ stays negative, so Running returns false, Kill, Freeze and Thaw do
  // nothing, and Wait returns -1.
  pid_ = fork();
  // Only the child takes this branch: it sends stdin, stdout and stderr to /dev/null and then
  // execs. The parent keeps the child's id in pid_.
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    test_support::ExecInChild(argv, env);
  }
}

BackgroundSetup::~BackgroundSetup() {
  if (Running()) Kill();
}

bool BackgroundSetup::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // A non-blocking waitpid returns 0 while the child still runs. Otherwise the child has been
  // reaped, so its status is kept and pid_ is cleared, and later calls answer from status_ without
  // waiting again.
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return false;
}

void BackgroundSetup::Kill() {
  if (pid_ <= 0) return;
  // SIGKILL followed by Wait reaps the child, so no zombie is left. status_ becomes -1 because the
  // child did not exit normally.
  kill(pid_, SIGKILL);
  Wait();
}

void BackgroundSetup::Freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void BackgroundSetup::Thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

// Blocks until the child ends. Repeated calls return the cached status.
int BackgroundSetup::Wait() {
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return status_;
}

SetupMachine::SetupMachine() {
  // Restricts the runtime folder to its owner (0700), as the XDG base directory rules require of
  // XDG_RUNTIME_DIR.
  fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
  // The files folder must exist before Serve copies into it. A server that fails to start throws,
  // so the test fails early.
  fs::create_directories(served_ / "files");
  server_ = std::make_unique<test_support::HttpFaultServer>(served_.path());
  if (!server_->Start()) throw std::runtime_error("the web server did not start");
}

// The destructor body runs before any member is destroyed, so the server stops while its served
// folder still exists.
SetupMachine::~SetupMachine() { server_->Stop(); }

void SetupMachine::Serve(const std::string& build) {
  // Overwrites the previous file, so the latest Serve decides which build the setup downloads.
  fs::copy_file(SignedBuild(build), served_.path() + ServedPath(), fs::copy_options::overwrite_existing);
}

std::vector<std::string> SetupMachine::Environment(const std::string& answers) const {
  // Starts from the scratch profile, then adds the temporary, runtime and cache folders of this
  // machine. It also adds a fixed host version and architecture, the test PKI's root certificate
  // as trust root, and the answers.
  std::vector<std::string> env = scratch_.Environment();
  env.insert(env.end(), {"TMPDIR=" + temp_.path(), "XDG_RUNTIME_DIR=" + runtime_.path(),
                         "XDG_CACHE_HOME=" + root() + "/cache", "WINHOST_VERSION=10.0", "WINHOST_ARCH=amd64",
                         "WINHOST_TRUST_ROOTS=" + TheWorkshop().pki->root.certificate, "WINHOST_ANSWERS=" + answers});
  return env;
}

test_support::ProcessResult SetupMachine::RunSetup(const std::vector<std::string>& arguments, const std::string& answers,
                                                   const std::string& folder) const {
  // "/s" and the files URL always come first, and the caller's arguments follow them.
  std::vector<std::string> argv{test_support::BuildDir() + "/bin/setup", "/s", FilesUrl()};
  // With a folder, the command runs through sh, where $0 is the folder and "$@" is the setup
  // command line. For example, folder /tmp/x gives /bin/sh -c 'cd "$0" && exec "$@"' /tmp/x
  // .../bin/setup /s <url> ... If the cd fails, exec never runs and sh's failure status is
  // returned.
  if (!folder.empty()) argv.insert(argv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::Run(argv, Environment(answers));
}

std::unique_ptr<BackgroundSetup> SetupMachine::StartSetup(const std::vector<std::string>& arguments,
                                                          const std::string& answers,
                                                          const std::string& transcript) const {
  std::vector<std::string> argv{test_support::BuildDir() + "/bin/setup", "/s", FilesUrl()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = Environment(answers);
  // Appended after the profile's own WINHOST_TRANSCRIPT entry.
  if (!transcript.empty()) env.push_back("WINHOST_TRANSCRIPT=" + transcript);
  return std::make_unique<BackgroundSetup>(argv, env);
}

test_support::ProcessResult SetupMachine::Winhost(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{test_support::BuildDir() + "/bin/winhost"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::Run(argv, Environment());
}

std::vector<std::map<std::string, std::string>> SetupMachine::Products() const {
  const auto listed = Winhost({"products"});
  // EXPECT rather than ASSERT, so the test goes on and whatever lines were parsed are still
  // returned.
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  std::vector<std::map<std::string, std::string>> products;
  std::istringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    products.push_back(setup_test::ParseJsonObject(line));
    // A braced GUID has 38 characters, so a shorter or missing ProductCode marks a line that is
    // not a product.
    EXPECT_EQ(products.back()["ProductCode"].size(), 38u) << "not a product: " << line;
  }
  return products;
}

std::vector<std::string> SetupMachine::TempEntries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp_.path())) names.push_back(entry.path().filename().string());
  // Sorted, so tests can compare against fixed lists whatever order the directory yields.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SetupMachine::ProgramFolder() const {
  return root() + "/drive_c/" + sample_product::kProgramFolder;
}

std::vector<std::string> SetupMachine::SetupBoxes() const {
  std::vector<std::string> texts;
  for (const auto& entry : Transcript())
    if (entry.kind == "messagebox" && entry.caption == "Setup Tessaly 2.0") texts.push_back(entry.text);
  return texts;
}

// Once the file is gone, ReadTranscript yields no entries until the next run writes one.
void SetupMachine::ForgetTranscript() const { fs::remove(transcript_path()); }

std::vector<std::string> LoggedCommandLines(const std::string& log) {
  std::vector<std::string> lines;
  const std::string marker = "Command line ==> ";
  // Each pass searches again from one past the previous marker.
  for (auto at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    const auto start = at + marker.size();
    // Takes the text up to the next newline. With no newline left, find returns npos, so substr
    // takes the rest of the log.
    lines.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return lines;
}

}  // namespace setup_machine
