// Splitting a download location given on the command line into the folder to
// download from and the package file name.  Holds no OS code.
#include "setup/setup_util.h"
#include "setup/text_buffer.h"
#include "win/shell.h"

namespace setup {

bool EndsWithSeparator(std::u16string_view path) {
  return !path.empty() && (path.back() == u'\\' || path.back() == u'/');
}

std::u16string WithTrailingSeparator(std::u16string_view folder) {
  if (folder.empty() || EndsWithSeparator(folder)) return std::u16string(folder);
  if (folder.size() + 1 < PathBuffer::kSize) {
    PathBuffer buffer(folder);
    if (win::PathAddBackslashW(buffer.data())) return buffer.str();
  }
  // Too long for the platform's path buffer: add the kind of separator the
  // path already uses rather than glue a file name onto the folder's name.
  const bool uses_slash = folder.find(u'/') != std::u16string_view::npos &&
                          folder.find(u'\\') == std::u16string_view::npos;
  return std::u16string(folder) + (uses_slash ? u'/' : u'\\');
}

std::u16string GetSourceFolder(std::u16string_view location) {
  UrlBuffer buffer(location);
  if (win::PathIsURLW(buffer.data())) {
    // Keep the URL up to its last '/', so a candidate name can follow directly.
    const std::u16string_view url = buffer.view();
    const std::size_t slash = url.rfind(u'/');
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(url.substr(0, slash + 1));
  }
  win::PathRemoveFileSpecW(buffer.data());
  return WithTrailingSeparator(buffer.view());
}

std::u16string GetSourceFileName(std::u16string_view location) {
  UrlBuffer whole(location);
  UrlBuffer name(common::View(win::PathFindFileNameW(whole.data())));
  win::UrlUnescapeW(name.data(), nullptr, nullptr, win::URL_UNESCAPE_INPLACE);
  std::u16string text = name.str();
  if (text.find(u' ') != std::u16string::npos) text = u'"' + text + u'"';
  return text;
}

}  // namespace setup
