// The text format of the machine's state files:
//
//   tessaly-state 1
//   [field<TAB>field...]
//   name<TAB>value
//   end <number of sections>
//
// Tabs, line breaks, backslashes and NULs inside fields are escaped with a
// backslash.  The closing count catches a file that was cut short.
#include <string_view>

#include "registry/state_file.h"

namespace winhost::registry {
namespace {

// Parse rejects any first line that is not exactly this text, so changing it makes files written
// with the old text unreadable.
constexpr std::string_view kMagic = "tessaly-state 1";

// Only the characters that would break the line and tab structure are escaped, plus the backslash
// itself so the escape can be reversed; a tab becomes the two characters backslash and 't'.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes Escape, and fails on a backslash at the very end or before any character Escape never
// writes, so a damaged field is rejected rather than guessed at.
bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': *out += '\\'; break;
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case '0': *out += '\0'; break;
      default: return false;
    }
  }
  return true;
}

// Escape turns every tab inside a field into "\t", so each raw tab here is a field boundary;
// "a<TAB>b" gives two fields, and an empty line gives one empty field.
bool SplitFields(std::string_view line, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    std::string field;
    if (!Unescape(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start), &field))
      return false;
    fields->push_back(std::move(field));
    if (tab == std::string_view::npos) return true;
    start = tab + 1;
  }
}

// Takes one to nine decimal digits, which keeps the value below 10^9 and clear of overflow; empty
// text, signs and blanks fail.
bool ParseCount(std::string_view text, std::size_t* count) {
  if (text.empty() || text.size() > 9) return false;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  *count = value;
  return true;
}

}  // namespace

// Writes the magic line, then for each section a bracketed, tab-separated header followed by one
// name-tab-value line per entry, and closes with the section count that Parse checks.
std::string Serialize(const std::vector<Section>& sections) {
  std::string text = std::string(kMagic) + "\n";
  for (const Section& section : sections) {
    text += "[";
    for (std::size_t i = 0; i < section.header.size(); ++i) text += (i ? "\t" : "") + Escape(section.header[i]);
    text += "]\n";
    for (const auto& [name, value] : section.entries) text += Escape(name) + "\t" + Escape(value) + "\n";
  }
  return text + "end " + std::to_string(sections.size()) + "\n";
}

bool Parse(const std::string& text, std::vector<Section>* sections) {
  sections->clear();
  if (text.empty()) return true;  // a file that was never written
  std::size_t position = 0;
  bool first = true, ended = false;
  while (position < text.size()) {
    const std::size_t newline = text.find('\n', position);
    // Every line, the last one included, must end in a newline, and once "end" has been read any
    // further line fails.
    if (newline == std::string::npos || ended) return false;  // cut short, or text after the end
    const std::string_view line(text.data() + position, newline - position);
    position = newline + 1;
    if (first) {
      if (line != kMagic) return false;
      first = false;
    } else if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      Section section;
      // Brackets are stripped and the header's fields are unescaped; the new section then receives
      // the entry lines that follow.
      if (!SplitFields(line.substr(1, line.size() - 2), &section.header)) return false;
      sections->push_back(std::move(section));
    } else if (line.rfind("end ", 0) == 0) {
      std::size_t count = 0;
      // The count must equal the number of sections actually read, so a dropped or extra section
      // fails the whole file.
      if (!ParseCount(line.substr(4), &count) || count != sections->size()) return false;
      ended = true;
    } else {
      std::vector<std::string> fields;
      // An entry line before any header, or one with other than exactly one raw tab, fails.
      if (sections->empty() || !SplitFields(line, &fields) || fields.size() != 2) return false;
      sections->back().entries.emplace_back(std::move(fields[0]), std::move(fields[1]));
    }
  }
  // Success requires the "end" line, so text that stops after a complete section line still fails.
  return ended;
}

}  // namespace winhost::registry
