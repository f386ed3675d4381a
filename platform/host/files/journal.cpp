// Journal lines and the locked journal file.
#include "files/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace winhost::files {
namespace {

// Each kind has one row giving its text name and how many tab-separated fields follow that name: 1
// for the path alone, 2 for path and backup, 0 for Committed. EncodeChange and DecodeChange both
// go by this count, so changing it makes lines written with the old count fail to decode.
struct KindName {
  ChangeKind kind;
  std::string_view name;
  int fields;  // path and backup after the name
};

// Every ChangeKind appears once here, and each name once, because FindKind returns the first match
// in either direction.
const KindName kKindNames[] = {
    {ChangeKind::FolderCreated, "folder-created", 1}, {ChangeKind::FileAdded, "file-added", 1},
    {ChangeKind::FileReplaced, "file-replaced", 2},   {ChangeKind::FileRemoved, "file-removed", 2},
    {ChangeKind::FolderRemoved, "folder-removed", 1}, {ChangeKind::FilePreserved, "file-preserved", 2},
    {ChangeKind::FileAbsent, "file-absent", 1},       {ChangeKind::RegistryKeyCreated, "registry-key-created", 1},
    {ChangeKind::RegistryValueAdded, "registry-value-added", 1},
    {ChangeKind::RegistryValueSaved, "registry-value-saved", 2},
    {ChangeKind::RegistryKeyRemoved, "registry-key-removed", 1},
    {ChangeKind::Committed, "committed", 0},
    {ChangeKind::Undone, "undone", 1},
};

const KindName* FindKind(ChangeKind kind) {
  for (const KindName& row : kKindNames)
    if (row.kind == kind) return &row;
  // Null only for a kind with no row, which EncodeChange then writes as "?".
  return nullptr;
}

const KindName* FindKind(std::string_view name) {
  for (const KindName& row : kKindNames)
    if (row.name == name) return &row;
  return nullptr;
}

// A real tab in a path becomes the two characters \t, while a path's own backslash followed by t
// becomes \\t. Unescape can therefore tell the two apart, and no field ever holds the tab
// separator or the line's '\n'.
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
}

// Reverses AppendEscaped. Any escape other than \\, \t or \n makes the whole field unreadable
// instead of being passed through.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the last character is a line cut in the middle of an escape.
    if (++i == text.size()) return std::nullopt;
    if (text[i] == '\\') out += '\\';
    else if (text[i] == 't') out += '\t';
    else if (text[i] == 'n') out += '\n';
    else return std::nullopt;
  }
  return out;
}

// Always returns at least one field: an empty line gives one empty field, and
// "file-replaced\tA\tB" gives three. DecodeChange can therefore read fields.front() without a size
// check.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // When no tab is left, substr with npos takes the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

// Writes only as many fields as the kind's row declares, so a Committed change loses any path it
// was given. The trailing '\n' is what ReadAll uses to tell a whole line from a torn one.
std::string EncodeChange(const Change& change) {
  const KindName* row = FindKind(change.kind);
  std::string line(row ? row->name : "?");
  if (row && row->fields >= 1) {
    line += '\t';
    AppendEscaped(line, change.path);
  }
  if (row && row->fields >= 2) {
    line += '\t';
    AppendEscaped(line, change.backup);
  }
  return line + '\n';
}

// For example, "file-added\tx" decodes, while "file-added" alone or "file-added\tx\ty" is refused
// by the field-count check.
std::optional<Change> DecodeChange(std::string_view line) {
  const std::vector<std::string_view> fields = SplitTabs(line);
  const KindName* row = FindKind(fields.front());
  if (!row || static_cast<int>(fields.size()) != row->fields + 1) return std::nullopt;
  Change change{row->kind, {}, {}};
  if (row->fields >= 1) {
    auto path = Unescape(fields[1]);
    // An empty path or backup is refused even though EncodeChange would write one.
    if (!path || path->empty()) return std::nullopt;
    change.path = std::move(*path);
  }
  if (row->fields >= 2) {
    auto backup = Unescape(fields[2]);
    if (!backup || backup->empty()) return std::nullopt;
    change.backup = std::move(*backup);
  }
  return change;
}

// O_EXCL makes creation fail when the file already exists, so two installations never share a
// journal. O_APPEND places every write at the end of the file. `error` is only written on failure.
std::unique_ptr<Journal> Journal::Create(const std::string& path, FileResult* error) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = FileResult::FromErrno(errno, "Cannot create the installation journal", path);
    return nullptr;
  }
  // Non-blocking, so the call fails instead of waiting. On failure only the descriptor is closed;
  // the file just created stays on disk.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = FileResult::FromErrno(errno, "Cannot lock the installation journal", path);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<Journal>(new Journal(fd, path));
}

// Without O_CREAT the journal must already exist. The lock fails while the owning process still
// holds it, and flock locks are released when the holder's descriptors close, including when the
// holder exits.
std::unique_ptr<Journal> Journal::OpenAbandoned(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<Journal>(new Journal(fd, path));
}

// Closing the descriptor drops the lock, after which OpenAbandoned in another process can take
// this journal.
Journal::~Journal() { close(fd_); }

// Retries when a write is interrupted and continues after a partial write, from where it stopped.
FileResult Journal::Append(const Change& change) {
  const std::string line = EncodeChange(change);
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    // A write returning 0 is reported as EIO, so the loop cannot spin forever.
    if (written <= 0) return FileResult::FromErrno(written < 0 ? errno : EIO, "Cannot write the installation journal", path_);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return FileResult::Ok();
}

// pread reads at an explicit offset and leaves the file position alone. The whole file is read
// into memory before any line is decoded.
std::vector<Change> Journal::ReadAll() const {
  std::string text;
  char buffer[8192];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(fd_, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    // 0 means end of file. Any other error stops reading and keeps what was already read.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  std::vector<Change> changes;
  std::size_t start = 0;
  // Text after the last '\n' is never examined, so a torn final line is dropped.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    auto change = DecodeChange(std::string_view(text).substr(start, end - start));
    // The first undecodable line ends the list; any changes written after it are not returned.
    if (!change) break;
    changes.push_back(std::move(*change));
  }
  return changes;
}

}  // namespace winhost::files
