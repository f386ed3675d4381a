// Searching the machine for AppSearch: registry values over the machine's
// registry, folders and files on its drive.
#include "engine/appsearch.h"

#include <filesystem>
#include <optional>

#include "common/text.h"
#include "engine/file_version.h"
#include "engine/session.h"
#include "kernel/path_text.h"
#include "registry/keys.h"

namespace winhost::engine {
namespace {

namespace fs = std::filesystem;

// Locator Type values: the low four bits choose directory, file or raw, and 0x10 asks for the
// 64-bit registry view.
constexpr int kLocatorDirectory = 0;
constexpr int kLocatorFile = 1;
constexpr int kLocatorRaw = 2;
constexpr int kLocator64Bit = 0x10;
// Limit on Parent links followed in DrLocator, so a chain of parents that loops back on itself
// still ends.
constexpr int kMaxParentChain = 16;

// The Signature row of a file search.
struct FileSignature {
  // MSI_NULL_INTEGER in a size field and nullopt in a version field mean no limit on that side.
  std::u16string file_name;
  std::optional<FileVersion> min_version, max_version;
  std::int32_t min_size = win::MSI_NULL_INTEGER, max_size = win::MSI_NULL_INTEGER;
};

std::optional<FileSignature> SignatureOf(const Session& session, std::u16string_view signature) {
  if (!session.Pkg().HasTable("Signature")) return std::nullopt;
  const auto row = session.Pkg().SelectOne(
      "SELECT `FileName`, `MinVersion`, `MaxVersion`, `MinSize`, `MaxSize` FROM `Signature` WHERE `Signature` = ?",
      signature);
  if (!row) return std::nullopt;
  FileSignature file;
  file.file_name = row->Text(1);
  // Only the text after '|' is kept; a name without '|' stays whole.
  if (const auto bar = file.file_name.find(u'|'); bar != std::u16string::npos) file.file_name.erase(0, bar + 1);
  file.min_version = ParseVersion(row->Text(2));
  file.max_version = ParseVersion(row->Text(3));
  file.min_size = row->Integer(4);
  file.max_size = row->Integer(5);
  return file;
}

// Anything but a regular file fails; sizes are checked before versions, so a version is read only
// for a file whose size passes.
bool Matches(const FileSignature& signature, const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const auto size = static_cast<std::int64_t>(fs::file_size(path, error));
  if (signature.min_size != win::MSI_NULL_INTEGER && size < signature.min_size) return false;
  if (signature.max_size != win::MSI_NULL_INTEGER && size > signature.max_size) return false;
  if (signature.min_version || signature.max_version) {
    // A file without a version never meets a version limit.
    const auto version = ReadFileVersion(path.string());
    if (!version) return false;
    if (signature.min_version && *version < *signature.min_version) return false;
    if (signature.max_version && *version > *signature.max_version) return false;
  }
  return true;
}

// The file in `folder` or, up to `depth` levels, below it.
std::optional<fs::path> FindFile(const FileSignature& signature, const fs::path& folder, int depth) {
  std::error_code error;
  const std::string name = common::ToUtf8(signature.file_name);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (common::EqualsNoCase(common::FromUtf8(entry), signature.file_name) || entry == name)
      if (Matches(signature, it->path())) return it->path();
  }
  if (depth <= 0) return std::nullopt;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error))
      if (auto found = FindFile(signature, it->path(), depth - 1)) return found;
  return std::nullopt;
}

// A non-empty folder always ends in '/', so "C:/App" becomes "C:/App/"; an empty path stays empty.
std::u16string FolderValue(const fs::path& folder) {
  std::u16string value = WidePath(folder.string());
  if (!value.empty() && value.back() != u'/') value.push_back(u'/');
  return value;
}

// What a found path gives: the file of the signature inside a folder, the
// file itself, or the folder.
std::u16string Found(const Session& session, std::u16string_view signature, const std::u16string& path,
                     int kind, int depth) {
  // A file locator without a Signature row returns the path as the value gave it; with one, the
  // file must match and its host path is returned. Every other kind needs an existing folder.
  if (path.empty()) return {};
  const fs::path host(HostPath(path));
  std::error_code error;
  const auto file = SignatureOf(session, signature);
  if (kind == kLocatorFile) {
    if (!file) return path;  // no description: the value names the file
    return Matches(*file, host) ? WidePath(host.string()) : u"";
  }
  if (!fs::is_directory(host, error)) return {};
  if (!file) return FolderValue(host);
  const auto found = FindFile(*file, host, depth);
  return found ? WidePath(found->string()) : u"";
}

std::u16string RawValue(const registry::Value& value) {
  switch (value.type) {
    case registry::REG_DWORD:
    // The value becomes the AppSearch text: a DWORD 42 gives "#42", an expandable string "%P%"
    // gives "#%%P%", and bytes {0x0A, 0xFF} give "#x0AFF".
    case registry::REG_QWORD: return u"#" + common::ToDecimal(static_cast<std::int64_t>(value.number));
    case registry::REG_EXPAND_SZ: return u"#%" + value.text;
    case registry::REG_MULTI_SZ: {
      std::u16string joined = value.text;
      for (char16_t& c : joined)
        if (c == u'\0') c = u'~';  // entries shown with [~] separators
      return joined;
    }
    case registry::REG_BINARY:
    case registry::REG_NONE: {
      std::u16string hex = u"#x";
      static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
      for (std::uint8_t b : value.bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
      }
      return hex;
    }
    // A plain string that starts with '#' gets a second one, so "#5" becomes "##5" and cannot be
    // read as a number.
    default: return !value.text.empty() && value.text[0] == u'#' ? u"#" + value.text : value.text;
  }
}

// Root 0 tries the user's classes before the machine's, root -1 follows ALLUSERS, and any other
// root finds nothing.
std::optional<registry::Value> ReadRegistry(const Session& session, int root, const std::u16string& key,
                                            const std::u16string& name, registry::View view) {
  registry::Value value;
  const auto read = [&](registry::Root r, const std::u16string& k) {
    return registry::GetValue(r, k, name, &value, view) == win::ERROR_SUCCESS;
  };
  switch (root) {
    case 0:  // the classes root: the user's classes over the machine's
      if (read(registry::Root::CurrentUser, u"Software\\Classes\\" + key) ||
          read(registry::Root::LocalMachine, u"Software\\Classes\\" + key))
        return value;
      return std::nullopt;
    case 1: return read(registry::Root::CurrentUser, key) ? std::optional(value) : std::nullopt;
    case 2: return read(registry::Root::LocalMachine, key) ? std::optional(value) : std::nullopt;
    case -1: {
      const bool machine = session.Property(u"ALLUSERS") == u"1";
      return read(machine ? registry::Root::LocalMachine : registry::Root::CurrentUser, key) ? std::optional(value)
                                                                                            : std::nullopt;
    }
    default: return std::nullopt;  // other users' keys are not kept here
  }
}

std::u16string RegistrySearch(const Session& session, std::u16string_view signature) {
  if (!session.Pkg().HasTable("RegLocator")) return {};
  const auto row =
      session.Pkg().SelectOne("SELECT `Root`, `Key`, `Name`, `Type` FROM `RegLocator` WHERE `Signature_` = ?", signature);
  if (!row) return {};
  // A null Type counts as a file search.
  const int type = row->Integer(4) == win::MSI_NULL_INTEGER ? kLocatorFile : row->Integer(4);
  const auto view = (type & kLocator64Bit) ? registry::View::Bits64 : registry::View::Bits32;
  const auto value = ReadRegistry(session, row->Integer(1), session.Format(row->Text(2)), session.Format(row->Text(3)), view);
  if (!value) return {};
  // A raw value is returned as formatted text; otherwise the value's text is taken as a path and
  // checked with depth 0, so no subfolders are searched.
  if ((type & 0x0F) == kLocatorRaw) return RawValue(*value);
  return Found(session, signature, value->text, type & 0x0F, 0);
}

// Rows of the signature are tried in order and the first that finds something wins. A parent
// signature is searched first; an empty Path then means the parent folder itself, and any other
// Path is joined under it.
std::u16string FolderSearch(const Session& session, std::u16string_view signature, int chain) {
  if (!session.Pkg().HasTable("DrLocator") || chain > kMaxParentChain) return {};
  msi::Record parameters(1);
  parameters.SetText(1, std::u16string(signature));
  for (const msi::Record& row :
       session.Pkg().Select("SELECT `Parent`, `Path`, `Depth` FROM `DrLocator` WHERE `Signature_` = ?", &parameters)) {
    std::u16string folder = session.Format(row.Text(2));
    if (!row.IsNull(1)) {
      const std::u16string parent = FolderSearch(session, row.Text(1), chain + 1);
      if (parent.empty()) continue;
      folder = folder.empty() ? parent : FolderValue(fs::path(HostPath(parent)) / HostPath(folder));
    }
    // A null Depth searches the folder alone.
    const int depth = row.Integer(3) == win::MSI_NULL_INTEGER ? 0 : row.Integer(3);
    const std::u16string found = Found(session, signature, folder, kLocatorDirectory, depth);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

win::UINT AppSearch(Session& session) {
  if (!session.Pkg().HasTable("AppSearch")) return win::ERROR_SUCCESS;
  for (const msi::Record& row : session.Pkg().Select("SELECT `Property`, `Signature_` FROM `AppSearch`")) {
    const std::u16string signature = row.Text(2);
    // The registry search comes first and the folder search runs only when it finds nothing; an
    // empty result leaves the property unchanged.
    std::u16string value = RegistrySearch(session, signature);
    if (value.empty()) value = FolderSearch(session, signature, 0);
    if (!value.empty()) session.SetProperty(row.Text(1), value);
  }
  return win::ERROR_SUCCESS;
}

}  // namespace winhost::engine
