// The host UI's mode, its process-wide answer queue and the transcript file.
#include "ui/script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "common/text.h"
#include "machine/profile.h"

namespace winhost::ui {
namespace {

// One queue per process, so that message boxes of the setup and the dialogs
// of the installer engine in the same process take turns on one list.  It is
// rebuilt when WINHOST_ANSWERS changes, which only tests do.
struct AnswerQueue {
  std::mutex lock;
  std::string source;
  bool loaded = false;
  std::vector<std::string> items;
  std::size_t next = 0;
};

AnswerQueue& TheQueue() {
  static AnswerQueue* queue = new AnswerQueue;  // outlives callers' static destructors
  return *queue;
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string item(text.substr(first, last - first + 1));
  for (char& c : item)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return item;
}

std::vector<std::string> SplitAnswers(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = Trimmed(std::string_view(text).substr(start, comma - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = comma + 1;
  }
  return items;
}

// Caller holds the lock.
void SyncWithEnvironment(AnswerQueue& queue) {
  const std::string source = Env("WINHOST_ANSWERS");
  if (queue.loaded && source == queue.source) return;
  queue.source = source;
  queue.items = SplitAnswers(source);
  queue.next = 0;
  queue.loaded = true;
}

std::optional<std::string> TakeAnswer(bool consume) {
  AnswerQueue& queue = TheQueue();
  std::lock_guard guard(queue.lock);
  SyncWithEnvironment(queue);
  if (queue.next >= queue.items.size()) return std::nullopt;
  std::string item = queue.items[queue.next];
  if (consume) ++queue.next;
  return item;
}

void AppendEscaped(std::string& out, char32_t c) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  out += "\\u00";
  out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
}

}  // namespace

UiMode CurrentUiMode() {
  const std::string mode = Env("WINHOST_UI");
  if (mode == "tty") return UiMode::Tty;
  if (mode == "script") return UiMode::Script;
  return isatty(STDIN_FILENO) ? UiMode::Tty : UiMode::Script;
}

std::optional<std::string> NextScriptAnswer() { return TakeAnswer(true); }
std::optional<std::string> PeekScriptAnswer() { return TakeAnswer(false); }

void AppendTranscript(const std::string& json_object_line) {
  const std::string path = Env("WINHOST_TRANSCRIPT");
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = json_object_line + "\n";
  // O_APPEND makes one write() land whole at the end, even with other writers.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool at_end = i == text.size();
    const char16_t c = at_end ? 0 : text[i];
    if (!at_end && c >= 0x20 && c != '"' && c != '\\') continue;
    out += common::ToUtf8(text.substr(plain_start, i - plain_start));
    if (!at_end) AppendEscaped(out, c);
    plain_start = i + 1;
  }
  out += '"';
  return out;
}

}  // namespace winhost::ui
