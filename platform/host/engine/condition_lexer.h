// Tokens of the condition language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winhost::engine::condition {

enum class TokenKind {
  End,
  Identifier,      ///< a property name
  String,          ///< "text"
  Integer,         ///< 123, -5
  Environment,     ///< %NAME
  ComponentAction, ///< $Component
  ComponentInstalled, ///< ?Component
  FeatureAction,   ///< &Feature
  FeatureInstalled, ///< !Feature
  Not, And, Or, Xor, Eqv, Imp,
  OpenParen, CloseParen,
  Compare,         ///< one of the comparison operators, see CompareOp
};

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains, StartsWith, EndsWith };

struct Token {
  TokenKind kind = TokenKind::End;
  std::u16string text;           ///< name or string contents
  std::int64_t number = 0;       ///< for Integer
  CompareOp op = CompareOp::Equal;
  bool no_case = false;          ///< the ~ prefix of a comparison
  std::size_t position = 0;      ///< where it starts in the condition
};

/// The tokens, ending with End; false with `error` set on a lexical error.
bool Tokenize(std::u16string_view text, std::vector<Token>& tokens, std::u16string& error);

}  // namespace winhost::engine::condition
