// MessageBoxW on the host: answered from WINHOST_ANSWERS in script mode, asked
// on the terminal in tty mode; every box is written to the transcript.
#include <string>

#include "common/text.h"
#include "ui/box_buttons.h"
#include "ui/script.h"
#include "win/errors.h"
#include "win/user.h"

namespace winhost::ui {
namespace {

constexpr win::DWORD kErrorInvalidMessageBoxStyle = 1158;

const std::vector<BoxButton> kButtonSets[] = {
    {{win::IDOK, "ok", "OK"}},
    {{win::IDOK, "ok", "OK"}, {win::IDCANCEL, "cancel", "Cancel"}},
    {{win::IDABORT, "abort", "Abort"}, {win::IDRETRY, "retry", "Retry"}, {win::IDIGNORE, "ignore", "Ignore"}},
    {{win::IDYES, "yes", "Yes"}, {win::IDNO, "no", "No"}, {win::IDCANCEL, "cancel", "Cancel"}},
    {{win::IDYES, "yes", "Yes"}, {win::IDNO, "no", "No"}},
    {{win::IDRETRY, "retry", "Retry"}, {win::IDCANCEL, "cancel", "Cancel"}},
};

// The scripted answer: the next item when it names one of the box's buttons,
// else the default button.  A non-fitting item is still used up.
std::size_t AnswerFromScript(const std::vector<BoxButton>& buttons, std::size_t default_index) {
  const auto item = NextScriptAnswer();
  if (!item) return default_index;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (*item == buttons[i].answer) return i;
  return default_index;
}

void RecordBox(const std::u16string& caption, const std::u16string& text, win::UINT style, const char* answer) {
  AppendTranscript("{\"kind\":\"messagebox\",\"caption\":" + JsonString(caption) + ",\"text\":" + JsonString(text) +
                   ",\"style\":" + std::to_string(style) + ",\"answer\":\"" + answer + "\"}");
}

}  // namespace

std::vector<BoxButton> ButtonsOfStyle(win::UINT style) {
  const win::UINT set = style & 0xF;
  if (set >= std::size(kButtonSets)) return {};
  return kButtonSets[set];
}

std::size_t DefaultButtonIndex(win::UINT style, std::size_t button_count) {
  const std::size_t index = (style >> 8) & 0xF;
  return index < button_count ? index : 0;
}

}  // namespace winhost::ui

namespace win {

INT MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  using namespace winhost::ui;
  const auto buttons = ButtonsOfStyle(style);
  if (buttons.empty()) {
    SetLastError(kErrorInvalidMessageBoxStyle);
    return 0;
  }
  const std::u16string body(common::View(text));
  const std::u16string title = caption ? std::u16string(caption) : std::u16string(u"Error");
  const std::size_t default_index = DefaultButtonIndex(style, buttons.size());
  const std::size_t chosen = CurrentUiMode() == UiMode::Script
                                 ? AnswerFromScript(buttons, default_index)
                                 : AskOnTerminal(title, body, style, buttons, default_index);
  RecordBox(title, body, style, buttons[chosen].answer);
  return buttons[chosen].id;
}

BOOL PeekMessageW(MSG* message, HWND, UINT, UINT, UINT) {
  // The host has no windows, so no message is ever queued.
  if (message) *message = MSG{nullptr, 0};
  return FALSE;
}

HWND GetForegroundWindow() { return nullptr; }

}  // namespace win
