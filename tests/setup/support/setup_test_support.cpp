// Helpers for the setup executable's tests.
#include "tests/setup/support/setup_test_support.h"

#include <fstream>

#include "common/text.h"

namespace setup_test {

std::u16string Wide(const std::string& text) { return common::FromUtf8(text); }
std::string Narrow(const std::u16string& text) { return common::ToUtf8(text); }

namespace {

/// Reads a JSON string starting at the opening quote; moves `at` past it.
std::string ReadJsonString(const std::string& line, std::size_t& at) {
  std::u16string value;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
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
  ++at;
  return common::ToUtf8(value);
}

TranscriptEntry ParseEntry(const std::string& line) {
  TranscriptEntry entry;
  std::size_t at = line.find('{');
  while (at != std::string::npos && at < line.size()) {
    at = line.find('"', at);
    if (at == std::string::npos) break;
    const std::string key = ReadJsonString(line, at);
    at = line.find(':', at) + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size() && line[at] == '"') {
      const std::string value = ReadJsonString(line, at);
      if (key == "kind") entry.kind = value;
      if (key == "caption") entry.caption = value;
      if (key == "text") entry.text = value;
      if (key == "answer") entry.answer = value;
    } else if (at < line.size() && line[at] == '[') {
      at = line.find(']', at);  // lists (dialog texts) are not needed here
    } else {
      const std::size_t end = line.find_first_of(",}", at);
      if (key == "style") entry.style = std::stoi(line.substr(at, end - at));
      at = end;
    }
  }
  return entry;
}

}  // namespace

std::vector<TranscriptEntry> ReadTranscript(const std::string& path) {
  std::vector<TranscriptEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) entries.push_back(ParseEntry(line));
  return entries;
}

ScratchMachine::ScratchMachine()
    : root_env_("WINHOST_ROOT", root_.path()),
      desktop_env_("XDG_DESKTOP_DIR", root_ / "Desktop"),
      ui_env_("WINHOST_UI", "script"),
      transcript_env_("WINHOST_TRANSCRIPT", root_ / "transcript.jsonl"),
      answers_env_("WINHOST_ANSWERS", "") {}

std::vector<std::string> ScratchMachine::Environment() const {
  return {"WINHOST_ROOT=" + root(), "XDG_DESKTOP_DIR=" + desktop(), "WINHOST_UI=script", "WINHOST_TRANSCRIPT=" + transcript_path(),
          "WINHOST_ANSWERS="};
}

}  // namespace setup_test
