// winhost_rc: the host's resource compiler.
//
//   winhost_rc [-I FOLDER]... [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc
//
// Reads a resource script (LANGUAGE, STRINGTABLE, "id TYPE file" and inline
// data; no preprocessor) and writes a C++ source that, compiled into a
// program or library, registers the resources with libwinhost.  Files named
// in the script are looked for beside the script, then in each -I folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rc_lexer.h"
#include "rc_script.h"
#include "rc_writer.h"

namespace fs = std::filesystem;

namespace winhost_rc {
namespace {

// Filled by ParseOptions from the command line: -I folders in the order given, and an empty
// depfile when none is asked for.
struct Options {
  std::vector<fs::path> folders;
  std::string depfile;
  std::string output;
  std::string script;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag given as the last argument has no value; it falls to the final else and yields the
    // usage message.
    const bool has_value = i + 1 < argc;
    if (arg == "-I" && has_value) {
      options.folders.emplace_back(argv[++i]);
    } else if (arg == "--depfile" && has_value) {
      options.depfile = argv[++i];
    } else if (arg == "-o" && has_value) {
      options.output = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options.script.empty()) {
      options.script = arg;
    } else {
      return false;
    }
  }
  return !options.output.empty() && !options.script.empty();
}

bool ReadWhole(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

std::string FindFile(const std::string& name, const Options& options) {
  std::string host_name = name;
  // Script paths may use Windows separators, so they are turned into host slashes before lookup.
  for (char& c : host_name)
    if (c == '\\') c = '/';
  std::vector<fs::path> candidates;
  if (fs::path(host_name).is_absolute()) {
    candidates.emplace_back(host_name);
  } else {
    // Relative names are tried beside the script first, then in each -I folder in order, and the
    // first regular file found wins.
    candidates.push_back(fs::absolute(options.script).parent_path() / host_name);
    for (const auto& folder : options.folders) candidates.push_back(fs::absolute(folder) / host_name);
  }
  std::error_code error;
  for (const auto& candidate : candidates)
    if (fs::is_regular_file(candidate, error)) return fs::weakly_canonical(candidate).string();
  return {};
}

// Make syntax: blanks and '$' escaped.
std::string DepfileName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  // The text goes to a temporary file that is renamed over the target, so the target is either
  // left as before or replaced whole. The inner block closes the stream before the rename.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!(out << text)) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  // A failed rename removes the temporary file, and `error` still reports the failure.
  if (error) fs::remove(temporary, error);
  return !error;
}

// Exit status 1 is for compile failures, unlike the 2 that main returns for bad usage.
int Fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
  return 1;
}

int Compile(const Options& options) {
  std::string text, error;
  if (!ReadWhole(options.script, text)) return Fail(options.script, "cannot read the script");
  const auto tokens = Tokenize(text, error);
  const auto script = tokens ? ParseScript(*tokens, error) : std::nullopt;
  if (!script) return Fail(options.script, error);
  // files and sizes run parallel to script->data, which is the indexing GenerateSource expects.
  // Inline data gets an empty path and its byte count.
  std::vector<std::string> files;
  std::vector<std::size_t> sizes;
  for (const auto& resource : script->data) {
    if (resource.file.empty()) {
      files.emplace_back();
      sizes.push_back(resource.bytes.size());
      continue;
    }
    const std::string path = FindFile(resource.file, options);
    if (path.empty()) return Fail(options.script + ":" + std::to_string(resource.line), "cannot find " + resource.file);
    const std::size_t size = fs::file_size(path);
    if (size < resource.skip_bytes) return Fail(path, "is too short for its resource type");
    files.push_back(path);
    // The stored size leaves out the header bytes that the writer's .incbin skips.
    sizes.push_back(size - resource.skip_bytes);
  }
  // The absolute output path is hashed and cut to 32 bits, giving each generated source its own
  // symbol names when several are linked into one program.
  const std::string prefix = "winhost_rc_" + std::to_string(std::hash<std::string>{}(fs::absolute(options.output).string()) & 0xFFFFFFFF);
  if (!WriteWhole(options.output, GenerateSource(*script, files, sizes, prefix, fs::path(options.script).filename().string())))
    return Fail(options.output, "cannot write the output");
  if (!options.depfile.empty()) {
    // The rule makes the output depend on every file found for a resource. Inline resources add
    // nothing.
    std::string rule = DepfileName(fs::absolute(options.output).string()) + ":";
    for (const auto& file : files)
      if (!file.empty()) rule += " " + DepfileName(file);
    if (!WriteWhole(options.depfile, rule + "\n")) return Fail(options.depfile, "cannot write the dependency file");
  }
  return 0;
}

}  // namespace
}  // namespace winhost_rc

int main(int argc, char** argv) {
  winhost_rc::Options options;
  if (!winhost_rc::ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: winhost_rc [-I FOLDER]... [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc\n");
    return 2;
  }
  return winhost_rc::Compile(options);
}
