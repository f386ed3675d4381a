// Tokens of a resource script: words, numbers, strings and punctuation, with
// comments and "#pragma" lines skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winhost_rc {

enum class TokenKind { Word, Number, String, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;        ///< a word, a punctuation mark, or a string's raw body
  std::uint32_t number = 0;
  bool long_number = false;  ///< the number had an L suffix
  int line = 0;
};

/// Splits a whole script; on a lexical error returns nullopt and sets `error`
/// to "line N: what is wrong".
std::optional<std::vector<Token>> Tokenize(const std::string& script, std::string& error);

/// The text of a string token for a string table or raw data: "" is a quote,
/// \n \r \t \a \\ \" \0 and \xHHHH (a UTF-16 unit) are escapes; the result is UTF-8.
std::string UnescapeText(const std::string& raw);
/// The text of a file name token: "" is a quote and \\ a single backslash;
/// other backslashes stay, as folder separators.
std::string UnescapeFileName(const std::string& raw);

/// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);

}  // namespace winhost_rc
