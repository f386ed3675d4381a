// Text laid out for a terminal: line breaks, wrapping at blanks, and the
// width of UTF-8 text in columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace winhost::ui {

/// Columns a UTF-8 text takes (one per character).
std::size_t Columns(const std::string& utf8);

/// `utf8` cut or padded with blanks to exactly `width` columns.
std::string FitToColumns(const std::string& utf8, std::size_t width);

/// `text` in UTF-8 on one line: line breaks and other control characters
/// become blanks.
std::string OneLine(std::u16string_view text);

/// Splits `text` on its line breaks (CR, LF, CRLF) and wraps each line at
/// blanks to at most `width` characters, hard where a word is longer.
/// Control characters are shown as blanks.  An empty text is one empty line.
std::vector<std::string> WrapText(const std::u16string& text, std::size_t width);

}  // namespace winhost::ui
