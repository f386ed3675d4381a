// The modeless dialog: its transcript row when it appears, and on the
// terminal a box whose changed lines are rewritten in place (the cursor moves
// up to them and back), so the screen does not scroll while it follows the
// installation.
#include <thread>

#include "ui/dialog_layout.h"
#include "ui/dialogs.h"
#include "ui/live_dialog_slot.h"
#include "ui/script.h"
#include "ui/terminal.h"
#include "ui/text_wrap.h"

namespace winhost::ui {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

LiveDialog* in_view = nullptr;

bool OnTerminal() { return CurrentUiMode() == UiMode::Tty && Terminal::Instance().Interactive(); }

std::vector<std::string> Lines(const ShownDialog& dialog, Terminal& terminal, int columns) {
  std::vector<std::string> lines = DialogBox(dialog, columns, terminal.Rows());
  lines.push_back(FitToColumns(KeyLine(dialog, true), static_cast<std::size_t>(std::max(columns - 1, 1))));
  return lines;
}

std::string Rewrite(std::size_t up, const std::string& line) {
  const std::string distance = std::to_string(up);
  return "\x1b[" + distance + "A\r\x1b[2K" + line + "\x1b[" + distance + "B\r";
}

}  // namespace

LiveDialog* LiveDialogInView() { return in_view; }
void SetLiveDialogInView(LiveDialog* dialog) { in_view = dialog; }

LiveDialog::LiveDialog(ShownDialog dialog) : dialog_(std::move(dialog)) {
  AppendTranscript(DialogRow(dialog_, nullptr));
  if (!OnTerminal()) return;
  Terminal& terminal = Terminal::Instance();
  std::lock_guard guard(terminal.Lock());
  terminal.EnterKeyMode();
  SetLiveDialogInView(this);
  drawn_ = true;
  DrawWhole();
}

LiveDialog::~LiveDialog() { Close(); }

ShownDialog LiveDialog::Now() const {
  std::lock_guard guard(state_lock_);
  return dialog_;
}

void LiveDialog::Change(const std::function<void(ShownDialog&)>& edit) {
  {
    std::lock_guard guard(state_lock_);
    edit(dialog_);
    changed_ = true;
  }
  if (!drawn_) return;
  // Never waits for the terminal: a modal dialog may hold it for as long as
  // the user takes, and the installation must go on meanwhile.
  std::unique_lock terminal(Terminal::Instance().Lock(), std::try_to_lock);
  if (terminal.owns_lock()) DrawChanges(false);
}

bool LiveDialog::WaitForCancelKey(int timeout_ms) {
  Terminal& terminal = Terminal::Instance();
  std::unique_lock guard(terminal.Lock(), std::try_to_lock);
  if (!guard.owns_lock() || !drawn_ || closed_ || !terminal.Interactive()) {
    if (guard.owns_lock()) guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return false;
  }
  DrawChanges(false);
  const Key key = terminal.ReadKey(timeout_ms);
  guard.unlock();
  if (key.kind != Key::Escape && !(key.kind == Key::Letter && key.letter == 'c')) return false;
  std::lock_guard state(state_lock_);
  return IsPressable(dialog_, dialog_.cancel_button);
}

void LiveDialog::Close() {
  if (!drawn_) return;
  Terminal& terminal = Terminal::Instance();
  std::lock_guard guard(terminal.Lock());
  if (closed_) return;
  DrawChanges(true);
  closed_ = true;
  if (in_view == this) SetLiveDialogInView(nullptr);
  terminal.LeaveKeyMode();
}

void LiveDialog::DrawAgain() {
  if (drawn_ && !closed_ && in_view == this) DrawWhole();
}

void LiveDialog::DrawWhole() {
  Terminal& terminal = Terminal::Instance();
  const int columns = terminal.Columns();
  std::vector<std::string> lines;
  {
    std::lock_guard guard(state_lock_);
    lines = Lines(dialog_, terminal, columns);
    changed_ = false;
  }
  std::string out = "\n";
  for (const std::string& line : lines) out += line + "\n";
  terminal.Write(out);
  drawn_lines_ = std::move(lines);
  drawn_columns_ = columns;
  last_draw_ = Clock::now();
}

void LiveDialog::DrawChanges(bool force) {
  if (!drawn_ || closed_ || in_view != this) return;
  Terminal& terminal = Terminal::Instance();
  const int columns = terminal.Columns();
  std::vector<std::string> lines;
  {
    std::lock_guard guard(state_lock_);
    if (!changed_ || (!force && Clock::now() - last_draw_ < kRedrawInterval)) return;
    lines = Lines(dialog_, terminal, columns);
    changed_ = false;
  }
  if (columns != drawn_columns_ || lines.size() != drawn_lines_.size()) {
    // A resized terminal: the old box no longer lines up, so a new one is drawn.
    DrawWhole();
    return;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] != drawn_lines_[i]) out += Rewrite(lines.size() - i, lines[i]);
  terminal.Write(out);
  drawn_lines_ = std::move(lines);
  last_draw_ = Clock::now();
}

}  // namespace winhost::ui
