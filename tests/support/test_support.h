// Helpers for tests: scratch folders, environment and programs of the build.
#pragma once

#include <string>
#include <vector>

namespace test_support {

/// A fresh folder under the system's temporary folder, removed with its
/// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Sets an environment variable for the object's life, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_;
};

/// build/ and the source tree, as ctest passes them.
std::string BuildDir();
std::string SourceDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);

struct ProcessResult {
  int exit_code = -1;  ///< -1 when it did not exit normally
  std::string output;  ///< standard output and standard error together
};
/// Runs a program (argv[0] a path) with extra "NAME=value" environment
/// entries, standard input from /dev/null, and waits for it.
ProcessResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
/// In a child just forked: adds the "NAME=value" entries to the
/// environment and becomes the program (argv[0] a path); exits with 127
/// when it cannot.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::vector<std::string>& env);

/// Writes `wxs` as <folder>/<name>.wxs and builds <folder>/<name>.msi from it
/// with wixl, run in `folder` so that the sources it names are relative to
/// it.  "" on success, else wixl's output.
std::string BuildWithWixl(const std::string& folder, const std::string& name, const std::string& wxs);

}  // namespace test_support
