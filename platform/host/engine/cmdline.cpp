// Parsing the PROPERTY=value list of an installation's command line.
#include "engine/cmdline.h"

#include "common/text.h"
#include "engine/properties.h"

namespace winhost::engine {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Reads a quoted value starting after its opening quote; "" stands for one
// quote.  Returns false when the closing quote is missing.
bool ReadQuoted(std::u16string_view text, std::size_t& pos, std::u16string& value) {
  while (pos < text.size()) {
    const char16_t c = text[pos++];
    if (c != u'"') {
      value.push_back(c);
      continue;
    }
    if (pos < text.size() && text[pos] == u'"') {
      value.push_back(u'"');
      ++pos;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

std::optional<PropertyAssignments> ParseCommandLine(std::u16string_view text) {
  PropertyAssignments pairs;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos == text.size()) return pairs;
    const std::size_t name_start = pos;
    while (pos < text.size() && text[pos] != u'=' && !IsBlank(text[pos]) && text[pos] != u'"') ++pos;
    if (pos == text.size() || text[pos] != u'=') return std::nullopt;
    const std::u16string name = common::ToUpper(text.substr(name_start, pos - name_start));
    if (!IsValidPropertyName(name)) return std::nullopt;
    ++pos;  // '='
    std::u16string value;
    if (pos < text.size() && text[pos] == u'"') {
      ++pos;
      if (!ReadQuoted(text, pos, value)) return std::nullopt;
      // A quoted value must end the pair.
      if (pos < text.size() && !IsBlank(text[pos])) return std::nullopt;
    } else {
      while (pos < text.size() && !IsBlank(text[pos])) {
        if (text[pos] == u'"') return std::nullopt;
        value.push_back(text[pos++]);
      }
    }
    pairs.emplace_back(name, std::move(value));
  }
}

}  // namespace winhost::engine
