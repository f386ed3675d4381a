// Splitting a condition into tokens.
#include "engine/condition_lexer.h"

#include <array>

#include "common/text.h"

namespace winhost::engine::condition {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// A name starts with a letter or underscore and may continue with digits and dots, so
// "Version9X.1" is a single identifier.
bool IsNameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c) || c == u'.'; }

struct Keyword {
  std::u16string_view word;
  TokenKind kind;
};
// Keywords are matched against the whole word and without regard to case, so "and" is And but
// "ANDX" stays an identifier.
constexpr std::array<Keyword, 6> kKeywords{{{u"NOT", TokenKind::Not},
                                            {u"AND", TokenKind::And},
                                            {u"OR", TokenKind::Or},
                                            {u"XOR", TokenKind::Xor},
                                            {u"EQV", TokenKind::Eqv},
                                            {u"IMP", TokenKind::Imp}}};

struct Operator {
  std::u16string_view spelling;
  CompareOp op;
};
// Longest spellings first, so that "<>" is not read as "<".
constexpr std::array<Operator, 9> kOperators{{{u"<>", CompareOp::NotEqual},
                                              {u"<=", CompareOp::LessEqual},
                                              {u">=", CompareOp::GreaterEqual},
                                              {u"><", CompareOp::Contains},
                                              {u"<<", CompareOp::StartsWith},
                                              {u">>", CompareOp::EndsWith},
                                              {u"=", CompareOp::Equal},
                                              {u"<", CompareOp::Less},
                                              {u">", CompareOp::Greater}}};

struct Prefix {
  char16_t symbol;
  TokenKind kind;
};
// Each prefix must be followed at once by a name; the symbol picks the token kind.
constexpr std::array<Prefix, 5> kPrefixes{{{u'%', TokenKind::Environment},
                                           {u'$', TokenKind::ComponentAction},
                                           {u'?', TokenKind::ComponentInstalled},
                                           {u'&', TokenKind::FeatureAction},
                                           {u'!', TokenKind::FeatureInstalled}}};

// Positions in messages are 1-based.
std::u16string At(std::size_t position) { return u" at position " + common::ToDecimal(static_cast<std::int64_t>(position + 1)); }

class Lexer {
 public:
  Lexer(std::u16string_view text, std::vector<Token>& tokens, std::u16string& error)
      : text_(text), tokens_(tokens), error_(error) {}

  // End is pushed at the text's length, so errors about a missing value point just past the last
  // character.
  bool Run() {
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ == text_.size()) {
        Push(TokenKind::End, pos_);
        return true;
      }
      if (!Next()) return false;
    }
  }

 private:
  bool Next() {
    const std::size_t start = pos_;
    const char16_t c = text_[pos_];
    if (c == u'(' || c == u')') {
      ++pos_;
      Push(c == u'(' ? TokenKind::OpenParen : TokenKind::CloseParen, start);
      return true;
    }
    if (c == u'"') return String(start);
    // A minus sign starts a number only when a digit follows it. A lone "-" falls through to the
    // unexpected-character error.
    if (IsDigit(c) || (c == u'-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return Number(start);
    if (IsNameStart(c)) return Name(start);
    for (const Prefix& prefix : kPrefixes)
      if (c == prefix.symbol) return Prefixed(prefix.kind, start);
    if (c == u'~' || c == u'=' || c == u'<' || c == u'>') return Comparison(start);
    return Fail(u"unexpected character '" + std::u16string(1, c) + u"'" + At(start));
  }

  bool String(std::size_t start) {
    // Quotes cannot be escaped, so the string ends at the next quote. "" is therefore an empty
    // string, and a quote cannot appear inside one.
    const std::size_t close = text_.find(u'"', pos_ + 1);
    if (close == std::u16string_view::npos) return Fail(u"unterminated string" + At(start));
    Token& token = Push(TokenKind::String, start);
    token.text.assign(text_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return true;
  }

  bool Number(std::size_t start) {
    const bool negative = text_[pos_] == u'-';
    if (negative) ++pos_;
    std::int64_t value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      value = value * 10 + (text_[pos_++] - u'0');
      // This stops reading as soon as the magnitude passes 2^31, before it can grow further. 2^31
      // itself is let through here so that "-2147483648" can be read.
      if (value > 0x7FFFFFFFLL + 1) return Fail(u"number out of range" + At(start));
    }
    // A digit run followed by a letter, underscore or dot is refused, e.g. "12abc" or "1.5".
    if (pos_ < text_.size() && IsNameChar(text_[pos_])) return Fail(u"malformed number" + At(start));
    Token& token = Push(TokenKind::Integer, start);
    token.number = negative ? -value : value;
    // A positive 2147483648 is caught here, after its token has been pushed. Tokenize reports
    // failure either way.
    if (token.number > 0x7FFFFFFFLL) return Fail(u"number out of range" + At(start));
    return true;
  }

  bool Name(std::size_t start) {
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    const std::u16string_view word = text_.substr(start, pos_ - start);
    for (const Keyword& keyword : kKeywords) {
      // This is compared against the whole word that was just read, so only a complete keyword
      // matches.
      if (common::EqualsNoCase(word, keyword.word)) {
        Push(keyword.kind, start);
        return true;
      }
    }
    Push(TokenKind::Identifier, start).text.assign(word);
    return true;
  }

  bool Prefixed(TokenKind kind, std::size_t start) {
    ++pos_;
    const std::size_t name_start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    // For example "% X" fails here because a blank follows the symbol.
    if (pos_ == name_start) return Fail(u"missing name after '" + std::u16string(1, text_[start]) + u"'" + At(start));
    Push(kind, start).text.assign(text_.substr(name_start, pos_ - name_start));
    return true;
  }

  bool Comparison(std::size_t start) {
    // The token's position is that of the ~ when there is one. The ~ must be followed at once by
    // an operator, or the error below is raised.
    const bool no_case = text_[pos_] == u'~';
    if (no_case) ++pos_;
    const std::u16string_view rest = text_.substr(pos_);
    // The first spelling that matches is taken, and the table lists the two-character forms first.
    // So "<>" is NotEqual, and "<" alone is Less only when no longer form matches.
    for (const Operator& op : kOperators) {
      if (rest.substr(0, op.spelling.size()) == op.spelling) {
        pos_ += op.spelling.size();
        Token& token = Push(TokenKind::Compare, start);
        token.op = op.op;
        token.no_case = no_case;
        return true;
      }
    }
    return Fail(u"'~' without a comparison operator" + At(start));
  }

  // The returned reference is valid only until the next push, since the vector may reallocate.
  Token& Push(TokenKind kind, std::size_t position) {
    Token token;
    token.kind = kind;
    token.position = position;
    tokens_.push_back(std::move(token));
    return tokens_.back();
  }

  bool Fail(std::u16string message) {
    // Each failure overwrites the message. The lexer stops at the first one, so the message
    // describes that failure.
    error_ = std::move(message);
    return false;
  }

  std::u16string_view text_;
  std::vector<Token>& tokens_;
  std::u16string& error_;
  std::size_t pos_ = 0;
};

}  // namespace

bool Tokenize(std::u16string_view text, std::vector<Token>& tokens, std::u16string& error) {
  // On failure the tokens pushed so far are left in the vector, without an End.
  tokens.clear();
  return Lexer(text, tokens, error).Run();
}

}  // namespace winhost::engine::condition
