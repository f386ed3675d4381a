// Path pieces of the package operations.  Holds no OS code.
#include "package/package_paths.h"

#include "common/text.h"

namespace package_paths {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::size_t LastSeparator(std::u16string_view path) {
  const auto at = path.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? std::u16string_view::npos : at;
}

}  // namespace

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
  while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
  if (folder.empty()) return std::u16string(name);
  if (name.empty()) return std::u16string(folder);
  // The separator is '/' only when the folder contains '/' and no '\'. A folder with neither gets
  // '\'.
  const char16_t separator =
      folder.find(u'\\') == std::u16string_view::npos && folder.find(u'/') != std::u16string_view::npos ? u'/' : u'\\';
  std::u16string joined(folder);
  while (joined.size() > 1 && IsSeparator(joined.back()) && IsSeparator(joined[joined.size() - 2])) joined.pop_back();
  if (!IsSeparator(joined.back())) joined += separator;
  return joined + std::u16string(name);
}

std::u16string FolderOf(std::u16string_view path) {
  const auto at = LastSeparator(path);
  if (at == std::u16string_view::npos) return {};
  // A root separator is kept, so the folder is never emptied to "".
  if (at == 0) return std::u16string(path.substr(0, 1));                    // "/name"
  if (at == 2 && path[1] == u':') return std::u16string(path.substr(0, 3));  // "C:\name"
  return std::u16string(path.substr(0, at));
}

std::u16string FileNameOf(std::u16string_view path) {
  const auto at = LastSeparator(path);
  return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string SourceFileNamePart(std::u16string_view package_file_name) {
  auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  const std::u16string name = FileNameOf(package_file_name);
  std::u16string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // An escape needs two hex digits after '%'. "My%20App.msi" decodes to "My App.msi", while a
    // trailing "x%4" stays literal.
    if (name[i] == u'%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
      decoded += static_cast<char16_t>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
      i += 2;
    } else {
      decoded += name[i];
    }
  }
  // "My App.msi" becomes "\"My App.msi\"".
  return decoded.find(u' ') == std::u16string::npos ? decoded : u"\"" + decoded + u"\"";
}

bool SamePath(std::u16string_view a, std::u16string_view b) { return common::EqualsNoCase(a, b); }

}  // namespace package_paths
