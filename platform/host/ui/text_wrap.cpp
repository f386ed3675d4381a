// Wrapping text for the terminal's boxes.
#include "ui/text_wrap.h"

#include "common/text.h"

namespace winhost::ui {
namespace {

// One line per paragraph; tabs and other control characters become blanks,
// so that nothing written moves the terminal's cursor on its own.
std::vector<std::u16string> Paragraphs(const std::u16string& text) {
  std::vector<std::u16string> paragraphs(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      paragraphs.emplace_back();
      continue;
    }
    paragraphs.back() += c < 0x20 || c == 0x7F ? u' ' : c;
  }
  return paragraphs;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Where a line of at most `width` units may end: after the last blank that
// fits, else at the width itself, never inside a surrogate pair.
std::size_t CutPoint(const std::u16string& rest, std::size_t width) {
  std::size_t cut = rest.rfind(u' ', width);
  if (cut == std::u16string::npos || cut == 0) {
    cut = width;
    if (IsHighSurrogate(rest[cut - 1]) && cut > 1) --cut;
  }
  return cut;
}

}  // namespace

std::size_t Columns(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string FitToColumns(const std::string& utf8, std::size_t width) {
  std::string out;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts_character && columns == width) break;
    if (starts_character) ++columns;
    out += utf8[i];
  }
  return out + std::string(width - columns, ' ');
}

std::string OneLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line)
    if (c < 0x20 || c == 0x7F) c = u' ';
  return common::ToUtf8(line);
}

std::vector<std::string> WrapText(const std::u16string& text, std::size_t width) {
  if (width == 0) width = 1;
  std::vector<std::string> lines;
  for (const std::u16string& paragraph : Paragraphs(text)) {
    std::u16string rest = paragraph;
    while (rest.size() > width) {
      std::size_t cut = CutPoint(rest, width);
      std::size_t end = cut;
      while (end > 0 && rest[end - 1] == u' ') --end;
      lines.push_back(common::ToUtf8(rest.substr(0, end)));
      while (cut < rest.size() && rest[cut] == u' ') ++cut;  // no line starts with the blanks of a break
      rest.erase(0, cut);
    }
    lines.push_back(common::ToUtf8(rest));
  }
  return lines;
}

}  // namespace winhost::ui
