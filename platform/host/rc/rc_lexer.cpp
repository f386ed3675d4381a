// The resource script lexer.
#include "rc_lexer.h"

#include <cctype>

namespace winhost_rc {
namespace {

// Holds a reference to the script, so the script must outlive it; line counts each newline taken,
// starting at 1.
struct Cursor {
  const std::string& text;
  std::size_t at = 0;
  int line = 1;
  bool AtEnd() const { return at >= text.size(); }
  // Reading past the end gives '\0', which matches nothing the lexer looks for, so lookahead needs
  // no bounds checks.
  char Peek(std::size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  char Take() {
    const char c = text[at++];
    if (c == '\n') ++line;
    return c;
  }
};

bool AtLineStart(const Cursor& cursor) {
  // Only blanks and tabs may precede a '#' on its line; the start of the script counts as a line
  // start.
  for (std::size_t i = cursor.at; i > 0; --i) {
    const char c = cursor.text[i - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Skips blanks, comments and #pragma lines; false with `error` on a directive
// this compiler does not take.
bool SkipSpace(Cursor& cursor, std::string& error) {
  for (;;) {
    while (!cursor.AtEnd() && std::isspace(static_cast<unsigned char>(cursor.Peek()))) cursor.Take();
    // A line comment stops before its newline, which the next pass of the loop skips as space.
    if (cursor.Peek() == '/' && cursor.Peek(1) == '/') {
      while (!cursor.AtEnd() && cursor.Peek() != '\n') cursor.Take();
    } else if (cursor.Peek() == '/' && cursor.Peek(1) == '*') {
      const int start = cursor.line;
      cursor.Take(), cursor.Take();
      while (!cursor.AtEnd() && !(cursor.Peek() == '*' && cursor.Peek(1) == '/')) cursor.Take();
      if (cursor.AtEnd()) {
        // The error names the line where the comment opened, not where the script ended.
        error = "line " + std::to_string(start) + ": comment is not closed";
        return false;
      }
      cursor.Take(), cursor.Take();
    } else if (cursor.Peek() == '#' && AtLineStart(cursor)) {
      const std::size_t start = cursor.at;
      while (!cursor.AtEnd() && cursor.Peek() != '\n') cursor.Take();
      const std::string directive = cursor.text.substr(start, cursor.at - start);
      if (directive.rfind("#pragma", 0) != 0) {
        error = "line " + std::to_string(cursor.line) + ": preprocessor directives are not supported: " + directive;
        return false;
      }
    } else {
      return true;
    }
  }
}

bool ReadString(Cursor& cursor, Token& token, std::string& error) {
  // The body is kept raw, with "" and backslash pairs as written, so UnescapeText or
  // UnescapeFileName decides their meaning later.
  cursor.Take();  // opening quote
  for (;;) {
    // A string may not cross a line; the error names the line where it began.
    if (cursor.AtEnd() || cursor.Peek() == '\n') {
      error = "line " + std::to_string(token.line) + ": string is not closed";
      return false;
    }
    const char c = cursor.Take();
    if (c == '"' && cursor.Peek() == '"') {  // "" is a quote inside the string
      token.text += "\"\"";
      cursor.Take();
    } else if (c == '"') {
      return true;
    } else if (c == '\\' && !cursor.AtEnd() && cursor.Peek() != '\n') {
      token.text += c;
      token.text += cursor.Take();
    } else {
      token.text += c;
    }
  }
}

bool ReadNumber(Cursor& cursor, Token& token, std::string& error) {
  const std::size_t start = cursor.at;
  while (std::isalnum(static_cast<unsigned char>(cursor.Peek()))) cursor.Take();
  std::string digits = cursor.text.substr(start, cursor.at - start);
  if (!digits.empty() && (digits.back() == 'L' || digits.back() == 'l')) {
    token.long_number = true;
    digits.pop_back();
  }
  // "0x" alone is not hex, so its 'x' fails as a digit; leading zeros do not mean octal, so 010 is
  // ten.
  const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const std::size_t digit_start = hex ? 2 : 0;
  std::uint64_t value = 0;
  for (std::size_t i = digit_start; i < digits.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    // Stopping once value exceeds 32 bits keeps the next multiply far from 64-bit overflow.
    if (digit < 0 || value > 0xFFFFFFFFull) {
      error = "line " + std::to_string(token.line) + ": not a number: " + digits;
      return false;
    }
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  // 0xFFFFFFFF is the largest value that passes; 0x100000000 is rejected here.
  if (value > 0xFFFFFFFFull || digits.size() == digit_start) {
    error = "line " + std::to_string(token.line) + ": not a number: " + digits;
    return false;
  }
  token.number = static_cast<std::uint32_t>(value);
  return true;
}

// \xHHHH names a UTF-16 unit; the script's text is UTF-8.
void AppendUtf8(std::string& text, unsigned value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
  } else if (value < 0x800) {
    text += static_cast<char>(0xC0 | (value >> 6));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (value >> 12));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  }
}

}  // namespace

std::optional<std::vector<Token>> Tokenize(const std::string& script, std::string& error) {
  std::vector<Token> tokens;
  Cursor cursor{script};
  while (SkipSpace(cursor, error)) {
    Token token;
    token.line = cursor.line;
    // The token list always ends with an End token carrying the last line number.
    if (cursor.AtEnd()) {
      tokens.push_back(token);
      return tokens;
    }
    const char c = cursor.Peek();
    // The L prefix is dropped, so L"text" and "text" give the same token.
    if ((c == 'L' || c == 'l') && cursor.Peek(1) == '"') cursor.Take();  // wide strings are strings
    if (cursor.Peek() == '"') {
      token.kind = TokenKind::String;
      if (!ReadString(cursor, token, error)) return std::nullopt;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      token.kind = TokenKind::Number;
      if (!ReadNumber(cursor, token, error)) return std::nullopt;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = TokenKind::Word;
      while (std::isalnum(static_cast<unsigned char>(cursor.Peek())) || cursor.Peek() == '_') token.text += cursor.Take();
    } else if (std::string(",{}|()+-").find(c) != std::string::npos) {
      token.kind = TokenKind::Punct;
      token.text = cursor.Take();
    } else {
      error = "line " + std::to_string(cursor.line) + ": unexpected character '" + std::string(1, c) + "'";
      return std::nullopt;
    }
    tokens.push_back(token);
  }
  // Reached only when SkipSpace failed, with error already set.
  return std::nullopt;
}

std::string UnescapeText(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"' && i + 1 < raw.size() && raw[i + 1] == '"') {
      text += '"';
      ++i;
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char e = raw[++i];
      switch (e) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'a': text += '\a'; break;
        case '0': text += '\0'; break;
        case 'x': {
          unsigned value = 0;
          int digits = 0;
          // At most four hex digits are read, so "\x00411" gives 'A' followed by '1'.
          while (digits < 4 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
            const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(raw[++i])));
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : h - 'a' + 10);
            ++digits;
          }
          // "\x" with no hex digit after it leaves just the letter x; the backslash is dropped.
          if (digits)
            AppendUtf8(text, value);
          else
            text += 'x';
          break;
        }
        default: text += e; break;  // \\ and \" and anything else: the character itself
      }
    } else {
      text += c;
    }
  }
  return text;
}

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the count of continuation bytes: one for 110xxxxx, two for 1110xxxx,
    // three for 11110xxx; a stray continuation byte or a byte from 0xF8 up gives -1.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    std::uint32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // A multi-byte sequence must have all its continuation bytes inside the text; the +1 lets a
    // single byte always fit.
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // A malformed sequence costs only its lead byte; the bytes after it are read again as new
    // sequences.
    if (!valid || code > 0x10FFFF) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += 1 + static_cast<std::size_t>(extra);
    // Code points above 0xFFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string UnescapeFileName(const std::string& raw) {
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A doubled quote or doubled backslash becomes one; a single backslash stays, so raw a\\b\c
    // becomes a\b\c.
    if ((raw[i] == '"' || raw[i] == '\\') && i + 1 < raw.size() && raw[i + 1] == raw[i]) ++i;
    name += raw[i];
  }
  return name;
}

}  // namespace winhost_rc
