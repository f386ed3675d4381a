// Helpers for the setup executable's tests.
#include "tests/setup/support/setup_test_support.h"

#include <fstream>
#include <sstream>

#include "common/text.h"

namespace setup_test {

// Thin wrappers over the common UTF-8 and UTF-16 conversions.
std::u16string Wide(const std::string& text) { return common::FromUtf8(text); }
std::string Narrow(const std::u16string& text) { return common::ToUtf8(text); }

namespace {

/// Reads a JSON string starting at the opening quote; moves `at` past it.
std::string ReadJsonString(const std::string& line, std::size_t& at) {
  std::u16string value;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
      // Copies a run of plain bytes up to the next quote or backslash in one piece, so multi-byte
      // UTF-8 characters are converted whole.
      const std::size_t start = at;
      while (at + 1 < line.size() && line[at + 1] != '"' && line[at + 1] != '\\') ++at;
      value += common::FromUtf8(line.substr(start, at - start + 1));
      continue;
    }
    const char escaped = line[++at];
    switch (escaped) {
      case 'n': value += u'\n'; break;
      case 'r': value += u'\r'; break;
      case 't': value += u'\t'; break;
      case 'b': value += u'\b'; break;
      case 'f': value += u'\f'; break;
      case 'u': value += static_cast<char16_t>(std::stoul(line.substr(at + 1, 4), nullptr, 16)); at += 4; break;
      default: value += static_cast<char16_t>(escaped); break;
    }
  }
  // Steps past the closing quote.
  ++at;
  return common::ToUtf8(value);
}

}  // namespace

// Reads each key, then its value, according to the value's first character. A quoted value is
// decoded, an array is kept as raw JSON text, and anything else is kept as raw text up to the next
// comma or brace. For example, {"kind":"progress","percent":40} gives kind=progress and
// percent="40".
std::map<std::string, std::string> ParseJsonObject(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::size_t at = line.find('{');
  while (at != std::string::npos && at < line.size()) {
    at = line.find('"', at);
    if (at == std::string::npos) break;
    const std::string key = ReadJsonString(line, at);
    at = line.find(':', at) + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size() && line[at] == '"') {
      fields[key] = ReadJsonString(line, at);
    } else if (at < line.size() && line[at] == '[') {
      // Arrays stay as their JSON text; JsonStrings reads a list of strings.
      const std::size_t start = at;
      // Skips over whole strings, so a ']' inside an item does not end the array.
      while (at < line.size() && line[at] != ']') {
        if (line[at] == '"') ReadJsonString(line, at); else ++at;
      }
      fields[key] = line.substr(start, at + 1 - start);
      ++at;
    } else {
      const std::size_t end = line.find_first_of(",}", at);
      fields[key] = line.substr(at, end - at);
      at = end;
    }
  }
  return fields;
}

std::vector<std::string> JsonStrings(const std::string& array) {
  std::vector<std::string> items;
  // ReadJsonString leaves at past the closing quote, so the next find lands on the next item's
  // opening quote. An empty array text yields no items.
  for (std::size_t at = array.find('"'); at != std::string::npos; at = array.find('"', at))
    items.push_back(ReadJsonString(array, at));
  return items;
}

namespace {

TranscriptEntry ParseEntry(const std::string& line) {
  // A field that is absent reads as an empty string through the map's operator[].
  auto fields = ParseJsonObject(line);
  TranscriptEntry entry;
  entry.kind = fields["kind"];
  entry.caption = fields["caption"];
  entry.text = fields["text"];
  entry.answer = fields["answer"];
  entry.name = fields["name"];
  entry.title = fields["title"];
  entry.texts = JsonStrings(fields["texts"]);
  entry.action = fields["action"];
  // style and percent stay at -1 unless the line carries them.
  if (!fields["style"].empty()) entry.style = std::stoi(fields["style"]);
  if (!fields["percent"].empty()) entry.percent = std::stoi(fields["percent"]);
  return entry;
}

}  // namespace

std::vector<TranscriptEntry> ReadTranscript(const std::string& path) {
  std::vector<TranscriptEntry> entries;
  // A missing file leaves the stream failed, so the loop never runs and the result is empty.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) entries.push_back(ParseEntry(line));
  return entries;
}

// Each ScopedEnv sets its variable in this process for the machine's lifetime. root_ is declared
// first, so it is created before the entries that use its path.
ScratchMachine::ScratchMachine()
    : root_env_("WINHOST_ROOT", root_.path()),
      desktop_env_("XDG_DESKTOP_DIR", root_ / "Desktop"),
      ui_env_("WINHOST_UI", "script"),
      transcript_env_("WINHOST_TRANSCRIPT", root_ / "transcript.jsonl"),
      answers_env_("WINHOST_ANSWERS", "") {}

std::vector<std::string> ScratchMachine::Environment() const {
  // The same values as text, for child processes that are given an explicit environment.
  return {"WINHOST_ROOT=" + root(), "XDG_DESKTOP_DIR=" + desktop(), "WINHOST_UI=script", "WINHOST_TRANSCRIPT=" + transcript_path(),
          "WINHOST_ANSWERS="};
}

}  // namespace setup_test

namespace setup_test {

std::vector<std::map<std::string, std::string>> InstalledProducts() {
  // Runs with this process's own environment, that is, whatever a live ScratchMachine has set.
  // Unlike SetupMachine::Products, it does not check the exit code.
  const auto listed = test_support::Run({test_support::BuildDir() + "/bin/winhost", "products"});
  std::vector<std::map<std::string, std::string>> products;
  std::istringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) products.push_back(ParseJsonObject(line));
  return products;
}

}  // namespace setup_test
