// Table names to host paths, refusing anything that climbs out of its folder.
#include "files/safe_path.h"

#include <filesystem>

#include "common/text.h"

namespace winhost::files {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A name with a colon could be a drive ("C:") or, on the platform, an
// alternate data stream: neither belongs in a file name from a table.
bool IsForbiddenCharacter(char16_t c) { return c < 0x20 || c == u':' || IsSeparator(c); }

}  // namespace

std::u16string_view PickName(std::u16string_view short_and_long, bool long_names) {
  const std::size_t bar = short_and_long.find(u'|');
  if (bar == std::u16string_view::npos) return short_and_long;
  if (long_names && bar + 1 < short_and_long.size()) return short_and_long.substr(bar + 1);
  return short_and_long.substr(0, bar);
}

bool IsSafeComponent(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (IsForbiddenCharacter(c)) return false;
  // The platform ignores trailing dots and blanks, so "..." and ". ." are
  // the parent folder too.
  const std::size_t last = name.find_last_not_of(u". ");
  return last != std::u16string_view::npos;
}

std::optional<std::string> JoinUnder(const std::string& folder, std::u16string_view relative) {
  if (!relative.empty() && IsSeparator(relative.front())) return std::nullopt;
  std::string path = folder;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const std::u16string_view component = relative.substr(start, end - start);
    if (!component.empty() && component != u".") {
      if (!IsSafeComponent(component)) return std::nullopt;
      if (!path.empty() && !path.ends_with('/')) path += '/';
      path += common::ToUtf8(component);
    }
    start = end + 1;
  }
  return path;
}

bool IsWithin(const std::string& folder, const std::string& path) {
  auto normal = [](const std::string& text) {
    std::string result = std::filesystem::path(text).lexically_normal().string();
    while (result.size() > 1 && result.ends_with('/')) result.pop_back();
    return result;
  };
  const std::string base = normal(folder);
  const std::string full = normal(path);
  if (base == "/") return full.starts_with('/');
  return full == base || full.starts_with(base + "/");
}

}  // namespace winhost::files
