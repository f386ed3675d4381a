// GetCommandLineW and CommandLineToArgvW with the platform's rules: blanks
// and tabs separate words, double quotes group, backslashes escape only the
// quotes they precede, and the program name (word 0) has rules of its own.
#include "shell/command_line.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/text.h"
#include "win/kernel.h"
#include "win/shell.h"

namespace winhost {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Word 0: up to the next quote when it starts with one, else up to a blank.
std::size_t ReadProgramName(std::u16string_view line, std::u16string& word) {
  if (!line.empty() && line[0] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    word = line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
    return close == std::u16string_view::npos ? line.size() : close + 1;
  }
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  word = line.substr(0, end);
  return end;
}

// One word after the program name, starting at a character that is not a blank.
std::size_t ReadWord(std::u16string_view line, std::size_t at, std::u16string& word) {
  int quote_state = 0;  // 1 inside quotes
  while (at < line.size() && (quote_state == 1 || !IsBlank(line[at]))) {
    const char16_t c = line[at];
    if (c == u'\\') {
      std::size_t count = 0;
      while (at < line.size() && line[at] == u'\\') ++count, ++at;
      if (at < line.size() && line[at] == u'"') {
        word.append(count / 2, u'\\');
        if (count % 2) word += line[at++];  // an escaped quote
      } else {
        word.append(count, u'\\');
      }
    } else if (c == u'"') {
      // A run of quotes: every third one is a literal quote; the others toggle.
      while (at < line.size() && line[at] == u'"') {
        ++at;
        if (++quote_state == 3) {
          word += u'"';
          quote_state = 0;
        }
      }
      if (quote_state == 2) quote_state = 0;
    } else {
      word += c;
      ++at;
    }
  }
  return at;
}

std::vector<std::u16string> Split(std::u16string_view line) {
  std::vector<std::u16string> words(1);
  std::size_t at = ReadProgramName(line, words[0]);
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) return words;
    words.emplace_back();
    at = ReadWord(line, at, words.back());
  }
}

std::u16string QuoteWord(const std::u16string& word) {
  if (!word.empty() && word.find_first_of(u" \t\"") == std::u16string::npos) return word;
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // Backslashes before a quote are doubled, and the quote escaped.
      if (c == u'"') quoted.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    quoted += c;
  }
  quoted.append(backslashes, u'\\');  // before the closing quote
  return quoted + u'"';
}

std::u16string QuoteProgramName(std::u16string name) {
  std::erase(name, u'"');
  if (!name.empty() && name.find_first_of(u" \t") == std::u16string::npos) return name;
  return u"\"" + name + u"\"";
}

std::vector<std::u16string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::u16string> words;
  for (std::size_t start = 0; start < raw.size();) {
    const std::size_t end = raw.find('\0', start);
    words.push_back(common::FromUtf8(std::string_view(raw).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return words;
}

std::u16string ModulePath() {
  std::u16string path(4096, u'\0');
  const win::DWORD length = win::GetModuleFileNameW(nullptr, path.data(), static_cast<win::DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return path;
}

}  // namespace

std::u16string QuoteCommandLine(const std::vector<std::u16string>& words) {
  std::u16string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) line += u' ';
    line += i == 0 ? QuoteProgramName(words[i]) : QuoteWord(words[i]);
  }
  return line;
}

}  // namespace winhost

namespace win {

LPCWSTR GetCommandLineW() {
  static const std::u16string line = winhost::QuoteCommandLine(winhost::ProcessArguments());
  return line.c_str();
}

LPWSTR* CommandLineToArgvW(LPCWSTR command_line, INT* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<std::u16string> words = command_line && *command_line
                                                ? winhost::Split(command_line)
                                                : std::vector<std::u16string>{winhost::ModulePath()};
  // One block: the pointer table (with a final null) and then the texts.
  std::size_t bytes = (words.size() + 1) * sizeof(LPWSTR);
  for (const auto& word : words) bytes += (word.size() + 1) * sizeof(char16_t);
  auto** table = static_cast<LPWSTR*>(LocalAlloc(0, bytes));
  if (!table) return nullptr;
  auto* text = reinterpret_cast<char16_t*>(table + words.size() + 1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    table[i] = text;
    std::memcpy(text, words[i].c_str(), (words[i].size() + 1) * sizeof(char16_t));
    text += words[i].size() + 1;
  }
  table[words.size()] = nullptr;
  *count = static_cast<INT>(words.size());
  return table;
}

}  // namespace win
