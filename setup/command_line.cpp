// The command line of the setup executable: /?, /a, /d <folder>, /s <path>,
// /l [path], and the usage box.  Holds no OS code.
#include <array>

#include "common/text.h"
#include "setup/resource_ids.h"
#include "setup/setup_run.h"
#include "setup/text_buffer.h"
#include "win/errors.h"
#include "win/shell.h"
#include "win/user.h"

namespace setup {

namespace {

/// Where the parser stands: the words, the one being read, the flag word.
struct ParseCursor {
  const std::vector<std::u16string>& words;
  std::size_t index;
  std::uint32_t flags;

  /// The word after the current one, or null at the end.
  const std::u16string* Next() const { return index + 1 < words.size() ? &words[index + 1] : nullptr; }
};

bool IsOptionWord(std::u16string_view word) { return !word.empty() && (word[0] == u'/' || word[0] == u'-'); }

/// No drive, no folder: a name to be placed on the desktop.  Both kinds of
/// separator count, since the platform's path functions take both.
bool IsBareFileName(std::u16string_view name) { return name.find_first_of(u":\\/") == std::u16string_view::npos; }

std::u16string ExtensionOf(std::u16string_view name) {
  PathBuffer buffer(name);
  return std::u16string(common::View(win::PathFindExtensionW(buffer.data())));
}

std::u16string WithoutExtension(std::u16string_view name) {
  PathBuffer buffer(name);
  win::PathRemoveExtensionW(buffer.data());
  return buffer.str();
}

std::u16string WithExtensionReplaced(std::u16string_view name, const char16_t* extension) {
  PathBuffer buffer(name);
  win::PathRenameExtensionW(buffer.data(), extension);
  return buffer.str();
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& file) {
  PathBuffer joined;
  if (!win::PathCombineW(joined.data(), folder.c_str(), file.c_str())) return {};
  return joined.str();
}

std::u16string DesktopFolder() {
  PathBuffer desktop;
  if (win::SHGetFolderPathW(nullptr, win::CSIDL_DESKTOPDIRECTORY, nullptr, win::SHGFP_TYPE_CURRENT, desktop.data()) < 0)
    return {};
  return desktop.str();
}

/// The log's name on the desktop: the given name (the package's name for
/// none or "*") keeping its extension, else with ".log".  The extension is
/// put back as typed, so "my.file.txt" stays "my.file.txt".
std::u16string DesktopLogName(const std::u16string* name, const std::u16string& package_file_name) {
  const std::u16string extension = name ? ExtensionOf(*name) : std::u16string();
  std::u16string base = name ? WithoutExtension(*name) : std::u16string();
  if (base.empty() || base == u"*") base = WithoutExtension(package_file_name);
  return base + (extension.empty() ? std::u16string(u".log") : extension);
}

std::u16string LogFileFor(const std::u16string* name, const std::u16string& package_file_name) {
  if (name && win::PathIsDirectoryW(name->c_str()))
    return JoinPath(*name, WithExtensionReplaced(package_file_name, u".log"));
  if (name && !IsBareFileName(*name)) return *name;
  return JoinPath(DesktopFolder(), DesktopLogName(name, package_file_name));
}

// Option handlers: each returns false when the option cannot be used here
// (a value is missing), which makes it an unrecognised word.

bool HelpOption(CSetupRun&, ParseCursor& cursor) {
  cursor.flags = SETUP_SHOW_USAGE;
  return true;
}

bool AdminOption(CSetupRun&, ParseCursor& cursor) {
  cursor.flags |= SETUP_ADMIN_INSTALL;
  return true;
}

bool DownloadFolderOption(CSetupRun& run, ParseCursor& cursor) {
  const std::u16string* folder = cursor.Next();
  if (!folder) return false;
  run.DownloadTarget = *folder;  // verbatim, even when it begins with '/' or '-'
  cursor.flags |= SETUP_KEEP_DOWNLOAD;
  ++cursor.index;
  return true;
}

bool SourceOption(CSetupRun& run, ParseCursor& cursor) {
  const std::u16string* location = cursor.Next();
  if (!location) return false;
  ++cursor.index;
  // A location that names a folder (it exists, or it ends in a separator, as
  // a folder URL does) keeps the configured package name.
  if (win::PathIsDirectoryW(location->c_str()) || EndsWithSeparator(*location)) {
    run.DownloadPath = WithTrailingSeparator(*location);
  } else {
    run.DownloadPath = GetSourceFolder(*location);
    run.PackageFileName = GetSourceFileName(*location);
  }
  win::SetLastError(win::ERROR_SUCCESS);  // what the path calls left behind is no bad argument
  return true;
}

bool LogOption(CSetupRun& run, ParseCursor& cursor) {
  const std::u16string* next = cursor.Next();
  const std::u16string* name = next && !IsOptionWord(*next) ? next : nullptr;
  if (name) ++cursor.index;
  run.LogFile = LogFileFor(name, run.PackageFileName);
  win::SetLastError(win::ERROR_SUCCESS);
  return true;
}

struct Option {
  std::u16string_view name;
  bool (*apply)(CSetupRun&, ParseCursor&);
};

constexpr std::array<Option, 5> kOptions{{
    {u"?", &HelpOption},
    {u"a", &AdminOption},
    {u"d", &DownloadFolderOption},
    {u"s", &SourceOption},
    {u"l", &LogOption},
}};

const Option* FindOption(std::u16string_view word) {
  if (!IsOptionWord(word)) return nullptr;
  for (const Option& option : kOptions)
    if (common::EqualsNoCase(word.substr(1), option.name)) return &option;
  return nullptr;
}

struct UsageLine {
  const char16_t* option;
  win::UINT text_id;
};

constexpr std::array<UsageLine, 4> kUsageLines{{
    {u"?", IDS_USAGE_HELP},
    {u"a", IDS_USAGE_ADMIN},
    {u"d", IDS_USAGE_DOWNLOAD_FOLDER},
    {u"l", IDS_USAGE_LOG},
}};

}  // namespace

std::uint32_t CSetupRun::ParseCommandLine() {
  win::SetLastError(win::ERROR_SUCCESS);
  const std::vector<std::u16string> words = Arguments();
  ParseCursor cursor{words, 1, 0};
  for (; cursor.index < words.size(); ++cursor.index) {
    if (cursor.flags & SETUP_SHOW_USAGE) {
      // Nothing may follow a request for help.
      win::SetLastError(win::ERROR_BAD_ARGUMENTS);
      return SETUP_SHOW_USAGE;
    }
    const Option* option = FindOption(words[cursor.index]);
    if (option && option->apply(*this, cursor)) continue;
    if (OnUnrecognizedArgument(cursor.index, cursor.flags)) {
      win::SetLastError(win::ERROR_BAD_ARGUMENTS);
      return cursor.flags;
    }
  }
  return cursor.flags;
}

bool CSetupRun::OnUnrecognizedArgument(std::size_t, std::uint32_t& flags) {
  flags = SETUP_SHOW_USAGE;
  return true;
}

void CSetupRun::ShowUsage(win::HWND owner) {
  std::vector<std::u16string> lines{LoadResourceText(IDS_USAGE)};
  for (const UsageLine& line : kUsageLines)
    lines.push_back(common::Format(u"/%s  %s", {line.option, LoadResourceText(line.text_id)}));
  win::MessageBoxW(owner, JoinLines(lines).c_str(), Title.c_str(), win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace setup
