// A machine for the download stage's tests.
#include "tests/setup/download_stage/download_fixture.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "trust_fixtures.h"

namespace download_test {

namespace {

// The signature stream's path as the rewrite callback sees it; it is left alone so the signature
// stays while the signed content changes.
constexpr char kSignatureStream[] = "/\x05" "DigitalSignature";

// Builds the test PKI and each package in folder. Failure of the PKI or the plain package returns
// early, because every later package needs them. Later failures add to error and go on, and each
// files entry is set even when its making failed.
Products MakeProducts(const std::string& folder) {
  Products made;
  trust_fixtures::TestPki pki(folder);
  if (!pki.ok()) {
    made.error = pki.error();
    return made;
  }
  made.trusted_root = pki.root.certificate;
  const std::string plain = trust_fixtures::MakePackage(folder, "unsigned.msi", 4096);
  if (plain.empty()) {
    made.error = "wixl could not make the product package";
    return made;
  }
  made.files["unsigned.msi"] = plain;
  std::string log;
  const std::string signed_path = folder + "/signed.msi";
  if (!trust_fixtures::SignFile(pki, plain, signed_path)) made.error += "signing failed\n";
  made.files["signed.msi"] = signed_path;

  trust_fixtures::SignRequest stranger;
  stranger.signer = &pki.stranger_publisher;
  const std::string stranger_path = folder + "/stranger.msi";
  if (!trust_fixtures::SignFile(plain, stranger_path, stranger, &log)) made.error += "stranger signing failed: " + log;
  made.files["stranger.msi"] = stranger_path;

  // 3 << 20 is 3 MiB, a package large enough to span many reads.
  const std::string big_plain = trust_fixtures::MakePackage(folder, "big_unsigned.msi", 3 << 20);
  const std::string big_path = folder + "/big.msi";
  if (big_plain.empty() || !trust_fixtures::SignFile(pki, big_plain, big_path)) made.error += "the big package failed\n";
  made.files["big.msi"] = big_path;

  // One byte of the first table stream changed after signing.
  const std::string altered_path = folder + "/altered.msi";
  // changed limits the alteration to one stream: the first non-empty stream that is not the
  // signature. Its middle byte gets its low bit flipped; a 100-byte stream has byte 50 changed.
  // Returning nullopt leaves a stream as it was.
  bool changed = false;
  const bool rewritten = trust_fixtures::RewritePackage(
      signed_path, altered_path, [&changed](const std::string& path, const std::string& data) -> std::optional<std::string> {
        if (changed || path == kSignatureStream || data.empty()) return std::nullopt;
        changed = true;
        std::string altered = data;
        altered[altered.size() / 2] ^= 0x01;
        return altered;
      });
  // This fails when the rewrite failed or no stream qualified.
  if (!rewritten || !changed) made.error += "the signed package could not be altered\n";
  made.files["altered.msi"] = altered_path;
  return made;
}

}  // namespace

// Function-local statics make the packages once per test program, on first call, and keep their
// folder until the program ends; every machine shares them.
const Products& ProductPackages() {
  static const test_support::TempDir folder;
  static const Products products = MakeProducts(folder.path());
  return products;
}

// ProductPackages runs first so the shared folder isn't made under this machine's TMPDIR. Each
// profile entry is split at its first '=' into a ScopedEnv, which sets the variable for this
// process.
DownloadMachine::DownloadMachine(const std::vector<std::string>& profile) : profile_(profile) {
  ProductPackages();  // made before TMPDIR points at this machine's folder
  scratch_ = std::make_unique<setup_test::ScratchMachine>();
  server_ = std::make_unique<test_support::HttpFaultServer>(served_.path());
  server_->Start();
  profile_.push_back("TMPDIR=" + temp_.path());
  profile_.push_back("WINHOST_TRUST_ROOTS=" + ProductPackages().trusted_root);
  for (const std::string& entry : profile_) {
    const std::size_t equals = entry.find('=');
    env_.push_back(std::make_unique<test_support::ScopedEnv>(entry.substr(0, equals), entry.substr(equals + 1)));
  }
}

// Stops the server before the environment entries are restored; the remaining members go
// afterwards.
DownloadMachine::~DownloadMachine() {
  server_->Stop();
  env_.clear();
}

// Creates parent folders so nested URL paths can be served.
void DownloadMachine::Serve(const std::string& path, const std::string& product) {
  const std::filesystem::path file = std::filesystem::path(served_.path()) / path;
  std::filesystem::create_directories(file.parent_path());
  test_support::WriteFile(file.string(), ProductPackages().Bytes(product));
}

// Sorted so that comparisons with an expected list don't depend on directory order; an empty
// result means nothing was left in TMPDIR.
std::vector<std::string> DownloadMachine::TempEntries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The paths come in arrival order, one per request the server recorded.
std::vector<std::string> DownloadMachine::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  return paths;
}

// The environment for a child setup process: the scratch machine's entries, then this profile's
// (TMPDIR and trust roots included), then the answers.
std::vector<std::string> DownloadMachine::Environment(const std::string& answers) const {
  std::vector<std::string> env = scratch_->Environment();
  env.insert(env.end(), profile_.begin(), profile_.end());
  env.push_back("WINHOST_ANSWERS=" + answers);
  return env;
}

test_support::ProcessResult DownloadMachine::RunSetup(const std::vector<std::string>& arguments,
                                                      const std::string& answers) const {
  // The built setup program, run as its own process with this machine's environment.
  std::vector<std::string> argv{test_support::BuildDir() + "/bin/setup"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return test_support::Run(argv, Environment(answers));
}

// Dialogs appear by name and message boxes as "box: " plus their text; other kinds, such as
// progress rows, are dropped.
std::vector<std::string> Shown(const std::vector<setup_test::TranscriptEntry>& boxes) {
  std::vector<std::string> shown;
  for (const auto& box : boxes) {
    if (box.kind == "dialog") shown.push_back(box.name);
    if (box.kind == "messagebox") shown.push_back("box: " + box.text);
  }
  return shown;
}

bool IsProgressDialogOf(const setup_test::TranscriptEntry& row, const std::string& product) {
  // The match is exact, including the empty third text line.
  const std::vector<std::string> texts{"Status:", "Downloading " + product, "",
                                       "Please wait while the Setup Wizard downloads " + product + "."};
  return row.kind == "dialog" && row.name == "ProgressDlg" && row.title == product + " Setup" && row.texts == texts;
}

std::vector<setup_test::TranscriptEntry> Rows(const std::vector<setup_test::TranscriptEntry>& boxes,
                                              const std::string& kind, const std::string& name) {
  std::vector<setup_test::TranscriptEntry> rows;
  for (const auto& box : boxes)
    if (box.kind == kind && (name.empty() || box.name == name)) rows.push_back(box);
  return rows;
}

}  // namespace download_test
