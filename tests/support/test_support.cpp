// Test helpers over POSIX (tests may use the host directly).
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X's in place, which is why the writable buffer of `pattern`
  // is passed.
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Unset and set-to-empty are told apart by had_old_, so the destructor restores exactly the
// earlier state.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name.c_str());
  had_old_ = old != nullptr;
  if (old) old_ = old;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_old_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

// The environment variable wins over the default built into the program.
std::string BuildDir() {
  const char* dir = std::getenv("TESSALY_BUILD_DIR");
  return dir ? dir : TESSALY_DEFAULT_BUILD_DIR;
}

std::string SourceDir() {
  const char* dir = std::getenv("TESSALY_SOURCE_DIR");
  return dir ? dir : TESSALY_DEFAULT_SOURCE_DIR;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void ExecInChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // putenv keeps the string's own pointer, so the entries must stay alive until execv replaces the
  // process.
  for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv does no PATH search, so argv[0] must be a path; it returns only on failure, and _exit
  // then leaves without flushing buffers copied from the parent.
  execv(args[0], args.data());
  _exit(127);
}

ProcessResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int pipe_fds[2];
  // When no pipe can be made, the result keeps exit_code -1 and an empty output.
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard output and standard error share one pipe, so their text lands interleaved in the
    // order written.
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    ExecInChild(argv, env);
  }
  // The parent must close its write end, or the read loop would never see end of file.
  close(pipe_fds[1]);
  ProcessResult result;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal leaves exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string BuildWithWixl(const std::string& folder, const std::string& name, const std::string& wxs) {
  WriteFile(folder + "/" + name + ".wxs", wxs);
  const ProcessResult built =
      Run({"/bin/sh", "-c", "cd '" + folder + "' && /usr/bin/wixl -o '" + name + ".msi' '" + name + ".wxs'"});
  // An empty string means success; otherwise wixl's output with its exit code appended.
  return built.exit_code == 0 ? std::string() : built.output + " (wixl exited with " + std::to_string(built.exit_code) + ")";
}

}  // namespace test_support
