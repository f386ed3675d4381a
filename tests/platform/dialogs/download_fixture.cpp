// The slow-download fixture of the dialog tests.
#include "download_fixture.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "dialog_tables.h"

namespace dialog_tests {

// The transcript is split at newlines, and every line that contains `part` anywhere is kept in
// order. An empty transcript gives no rows.
std::vector<std::string> Outcome::Rows(const std::string& part) const {
  std::vector<std::string> rows;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) rows.push_back(line);
  return rows;
}

int PercentOf(const std::string& row) {
  const auto at = row.find("\"percent\":");
  // Adding 10 skips the ten characters of "percent": including its quotes and colon. std::stoi
  // then reads the digits up to the comma or brace, so `"percent":57,` gives 57.
  return at == std::string::npos ? -1 : std::stoi(row.substr(at + 10));
}

// ASSERT_TRUE returns from this function if the server fails to start. Errors from mkdir, such as
// an existing folder, are ignored.
void DownloadDialogs::Serve(std::size_t size, std::int64_t bytes_per_second) {
  ASSERT_TRUE(server.Start());
  mkdir((files / "files").c_str(), 0755);
  mkdir(downloads().c_str(), 0755);
  data_.assign(size, '\0');
  // The i / 997 term shifts the 26-letter cycle every 997 bytes, so the content does not repeat
  // every 26 bytes. For example, i = 997 gives 'o' where the plain cycle would give 'n'.
  for (std::size_t i = 0; i < size; ++i) data_[i] = static_cast<char>('a' + (i * 13 + i / 997) % 26);
  test_support::WriteFile(files / "files/Tessaly20.msi", data_);
  test_support::Behaviour slow;
  slow.bytes_per_second = bytes_per_second;
  // Only this path is throttled.
  server.SetBehaviour("/files/Tessaly20.msi", slow);
}

// std::filesystem::is_empty throws if the folder is absent; Serve creates it.
bool DownloadDialogs::DownloadsEmpty() const { return std::filesystem::is_empty(downloads()); }

// The package is built on the first call and reused afterwards, because every Command call asks
// for it again.
std::string DownloadDialogs::Package() const {
  const std::string path = work / "download.msi";
  if (test_support::FileExists(path)) return path;
  test_package::PackageBuilder p;
  AddDownloadDialogs(p, work.path());
  AddDialogSequence(p);
  // The action types follow Windows Installer. Type 51 sets the property named in Source to the
  // formatted Target. Types 1 and 65 call a DLL entry point from the Binary table, and 65 adds the
  // flag that ignores its return value.
  p.Row("Binary", {"Download2", test_support::BuildDir() + "/lib/MsiDownload2.so"});
  p.Row("CustomAction", {"DownloadTarget", "51", "CustomActionData",
                         "[ProductName];[DOWNLOADPATH][DOWNLOADFILE];[DOWNLOADTARGET];;100;100"});
  p.Row("CustomAction", {"Download", "1", "Download2", "_Download@4"});
  p.Row("CustomAction", {"DownloadCancelData", "51", "CustomActionData", "[ProductName]"});
  p.Row("CustomAction", {"DownloadCancel", "65", "Download2", "_Cancel@4"});
  // The sequence numbers 1610 and 1620 set CustomActionData before Download reads it. The
  // conditions skip each action when its property is empty.
  p.Row("InstallExecuteSequence", {"DownloadTarget", "DOWNLOADTARGET<>\"\"", "1610"});
  p.Row("InstallExecuteSequence", {"Download", "DOWNLOADFILE<>\"\"", "1620"});
  // Write returns an error text, which is empty on success.
  EXPECT_EQ(p.Write(path), "");
  return path;
}

std::vector<std::string> DownloadDialogs::Command(const std::string& file) const {
  return {test_support::BuildDir() + "/bin/winhost", "install", "--log", log(), "--ui", "full", Package(),
          "DOWNLOADNAME=Tessaly 2.0", "DOWNLOADPATH=" + server.Url("/files/"), "DOWNLOADFILE=" + file,
          "DOWNLOADTARGET=" + target()};
}

std::vector<std::string> DownloadDialogs::Environment(const std::string& ui, const std::string& answers) const {
  return {"WINHOST_ROOT=" + root.path(), "TMPDIR=" + temp.path(), "XDG_CACHE_HOME=" + root.path() + "/cache",
          "WINHOST_UI=" + ui, "WINHOST_ANSWERS=" + answers, "WINHOST_TRANSCRIPT=" + transcript(), "LC_ALL=C"};
}

// The old transcript is removed first, so Collect reads only this run's rows. `prefix`, such as
// setsid, runs the whole command.
Outcome DownloadDialogs::Install(const std::string& file, const std::string& answers, const std::string& ui,
                                 const std::vector<std::string>& prefix) const {
  std::remove(transcript().c_str());
  std::vector<std::string> argv = prefix;
  for (const std::string& part : Command(file)) argv.push_back(part);
  const auto run = test_support::Run(argv, Environment(ui, answers));
  return Collect(run.exit_code, run.output);
}

// A missing log or transcript leaves its string empty, so Rows then finds nothing.
Outcome DownloadDialogs::Collect(int exit_code, std::string output) const {
  Outcome outcome;
  outcome.exit_code = exit_code;
  outcome.output = std::move(output);
  if (test_support::FileExists(log())) outcome.log = test_support::ReadFile(log());
  if (test_support::FileExists(transcript())) outcome.transcript = test_support::ReadFile(transcript());
  return outcome;
}

}  // namespace dialog_tests
