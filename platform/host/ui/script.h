// The host user interface's shared state: tty or script mode, the process-wide
// queue of scripted answers (WINHOST_ANSWERS) and the transcript file
// (WINHOST_TRANSCRIPT).  Message boxes and the installer's dialogs both use it,
// so that they consume one answer queue in the order they are shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace winhost::ui {

enum class UiMode { Tty, Script };

/// WINHOST_UI "tty" or "script"; without it, tty when standard input is a
/// terminal, else script.
UiMode CurrentUiMode();

/// Consumes the next item of WINHOST_ANSWERS (trimmed, lower case); nullopt
/// when none is left.  The position is shared by every caller in the process.
std::optional<std::string> NextScriptAnswer();
/// The next item without consuming it.
std::optional<std::string> PeekScriptAnswer();

/// Appends one line (a JSON object, without the line break) to the file named
/// by WINHOST_TRANSCRIPT; does nothing when it is unset.  Safe from any thread;
/// the line is written with a single append so processes do not interleave.
void AppendTranscript(const std::string& json_object_line);

/// `text` as a quoted JSON string in UTF-8: \" \\ \n \r \t escaped, other
/// control characters as \u00XX, unpaired surrogates as U+FFFD.
std::string JsonString(std::u16string_view text);

}  // namespace winhost::ui
