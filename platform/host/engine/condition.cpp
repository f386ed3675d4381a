// A recursive-descent parser that evaluates a condition as it reads it.
// Precedence from weakest to strongest: IMP, EQV, XOR, OR, AND, NOT, then
// comparisons and single values.
#include "engine/condition.h"

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "engine/condition_lexer.h"

namespace winhost::engine {
namespace {

using condition::CompareOp;
using condition::Token;
using condition::TokenKind;

// Deep nesting is refused rather than allowed to exhaust the stack.
constexpr int kMaxDepth = 200;

// One side of a comparison.  Integers come from literals and state forms;
// values from properties and environment variables, and compare as integers
// when they hold one.
struct Operand {
  enum class Kind { Integer, Literal, Value } kind = Kind::Literal;
  std::int64_t number = 0;
  std::u16string text;
};

// A value reads as an integer when it is an optional minus sign and decimal
// digits whose value fits in 32 bits, however many leading zeros it has.
std::optional<std::int64_t> IntegerValue(const Operand& operand) {
  // Literals never read as integers, even "5". Only property and environment values are parsed.
  if (operand.kind == Operand::Kind::Integer) return operand.number;
  if (operand.kind == Operand::Kind::Literal) return std::nullopt;
  const std::u16string& t = operand.text;
  const bool negative = !t.empty() && t[0] == u'-';
  std::size_t i = negative ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    value = value * 10 + (t[i] - u'0');
    // Capping at INT32_MAX+2 keeps a long run of digits from overflowing int64. The cap still
    // fails the range check after negation. "-2147483648" becomes exactly INT32_MIN and is
    // accepted, while "2147483648" is rejected below.
    if (value > std::int64_t{INT32_MAX} + 1) value = std::int64_t{INT32_MAX} + 2;  // too large; keeps reading digits
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

// A value is true when its text is non-empty, so a property set to "0" counts as true. Only
// Integer operands test against zero.
bool Truth(const Operand& operand) {
  return operand.kind == Operand::Kind::Integer ? operand.number != 0 : !operand.text.empty();
}

bool CompareIntegers(CompareOp op, std::int64_t a, std::int64_t b) {
  // The bit operators work on the 32-bit patterns, so -1 has all bits set. Example: 5 >< 4 gives
  // 5&4=4, which is true. 0x30001 << 3 takes the high word 3, which is true. The ordering
  // operators compare the signed values.
  const auto left = static_cast<std::uint32_t>(a);
  const auto right = static_cast<std::uint32_t>(b);
  switch (op) {
    case CompareOp::Equal: return a == b;
    case CompareOp::NotEqual: return a != b;
    case CompareOp::Less: return a < b;
    case CompareOp::LessEqual: return a <= b;
    case CompareOp::Greater: return a > b;
    case CompareOp::GreaterEqual: return a >= b;
    case CompareOp::Contains: return (left & right) != 0;                 // bitwise AND
    case CompareOp::StartsWith: return (left >> 16) == right;  // high word
    case CompareOp::EndsWith: return (left & 0xFFFF) == right;  // low word
  }
  return false;
}

bool CompareStrings(CompareOp op, std::u16string a, std::u16string b, bool no_case) {
  if (no_case) {
    a = common::ToUpper(a);
    b = common::ToUpper(b);
  }
  switch (op) {
    case CompareOp::Equal: return a == b;
    case CompareOp::NotEqual: return a != b;
    case CompareOp::Less: return a < b;
    case CompareOp::LessEqual: return a <= b;
    case CompareOp::Greater: return a > b;
    case CompareOp::GreaterEqual: return a >= b;
    case CompareOp::Contains: return a.find(b) != std::u16string::npos;
    case CompareOp::StartsWith: return a.size() >= b.size() && a.compare(0, b.size(), b) == 0;
    case CompareOp::EndsWith: return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
  }
  return false;
}

// Both sides are compared as integers when both read as one, so a property holding "010" equals
// 10. An Integer operand against anything else matches only under <>. Example: 5 = "5" is false
// and 5 <> "5" is true. Otherwise the operands compare as text, upper-cased first when ~ was
// given.
bool Compare(const Token& op, const Operand& left, const Operand& right) {
  const auto a = IntegerValue(left);
  const auto b = IntegerValue(right);
  if (a && b) return CompareIntegers(op.op, *a, *b);
  // An integer against text that is no integer never matches.
  const bool integer_side = left.kind == Operand::Kind::Integer || right.kind == Operand::Kind::Integer;
  if (integer_side) return op.op == CompareOp::NotEqual;
  return CompareStrings(op.op, left.text, right.text, op.no_case);
}

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const ConditionContext& context) : tokens_(tokens), context_(context) {}

  // After a full expression only End may remain. For "A B" the parse stops at B and fails with
  // "unexpected text at position 3".
  ConditionOutcome Run() {
    bool value = false;
    if (!Imp(value, 0)) return Failure();
    if (Peek().kind != TokenKind::End) {
      Fail(u"unexpected text");
      return Failure();
    }
    return {value ? ConditionResult::True : ConditionResult::False, {}};
  }

 private:
  using Level = bool (Parser::*)(bool&, int);

  // One binary level: operand (KEYWORD operand)*, folded left to right.
  bool Binary(bool& value, int depth, TokenKind keyword, Level next, bool (*combine)(bool, bool)) {
    // The right operand is parsed and evaluated even when the left one already decides the result,
    // because its tokens must still be consumed. Repeated keywords fold left to right.
    if (!(this->*next)(value, depth)) return false;
    while (Peek().kind == keyword) {
      ++pos_;
      bool right = false;
      if (!(this->*next)(right, depth)) return false;
      value = combine(value, right);
    }
    return true;
  }

  // Each level calls the next stronger one for its operands. So "A OR B AND C" groups as A OR (B
  // AND C), and IMP chains fold left: "A IMP B IMP C" is (A IMP B) IMP C.
  bool Imp(bool& v, int d) { return Binary(v, d, TokenKind::Imp, &Parser::Eqv, [](bool a, bool b) { return !a || b; }); }
  bool Eqv(bool& v, int d) { return Binary(v, d, TokenKind::Eqv, &Parser::Xor, [](bool a, bool b) { return a == b; }); }
  bool Xor(bool& v, int d) { return Binary(v, d, TokenKind::Xor, &Parser::Or, [](bool a, bool b) { return a != b; }); }
  bool Or(bool& v, int d) { return Binary(v, d, TokenKind::Or, &Parser::And, [](bool a, bool b) { return a || b; }); }
  bool And(bool& v, int d) { return Binary(v, d, TokenKind::And, &Parser::Not, [](bool a, bool b) { return a && b; }); }

  bool Not(bool& value, int depth) {
    // Depth grows only through NOT and parentheses, while the binary levels pass it along
    // unchanged. A condition with more than 200 nested parentheses or NOTs fails instead of
    // recursing further.
    if (depth > kMaxDepth) return Fail(u"condition nested too deeply");
    if (Peek().kind != TokenKind::Not) return Term(value, depth);
    ++pos_;
    if (!Not(value, depth + 1)) return false;
    value = !value;
    return true;
  }

  bool Term(bool& value, int depth) {
    if (Peek().kind == TokenKind::OpenParen) {
      ++pos_;
      if (!Imp(value, depth + 1)) return false;
      if (Peek().kind != TokenKind::CloseParen) return Fail(u"missing ')'");
      ++pos_;
      return true;
    }
    Operand left;
    if (!Value(left)) return false;
    if (Peek().kind != TokenKind::Compare) {
      value = Truth(left);
      return true;
    }
    // A term holds at most one comparison. In "A = B = C" the second "=" is left over, and Run
    // reports it as unexpected text.
    const Token& op = tokens_[pos_++];
    Operand right;
    if (!Value(right)) return false;
    value = Compare(op, left, right);
    return true;
  }

  bool Value(Operand& operand) {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::Identifier:
        operand = {Operand::Kind::Value, 0, context_.Property(token.text)};
        break;
      case TokenKind::Environment:
        operand = {Operand::Kind::Value, 0, context_.Environment(token.text)};
        break;
      case TokenKind::String:
        operand = {Operand::Kind::Literal, 0, token.text};
        break;
      case TokenKind::Integer:
        operand = {Operand::Kind::Integer, token.number, {}};
        break;
      case TokenKind::ComponentAction:
      case TokenKind::ComponentInstalled:
        // The token's kind alone picks installed or action state. A name the package lacks becomes
        // the Integer -1 through State.
        operand = State(context_.ComponentState(token.text, token.kind == TokenKind::ComponentInstalled));
        break;
      case TokenKind::FeatureAction:
      case TokenKind::FeatureInstalled:
        operand = State(context_.FeatureState(token.text, token.kind == TokenKind::FeatureInstalled));
        break;
      default:
        return Fail(token.kind == TokenKind::End ? u"condition ends too early" : u"a value was expected");
    }
    ++pos_;
    return true;
  }

  // A state of something the package does not have reads as unknown (-1).
  static Operand State(std::optional<int> state) { return {Operand::Kind::Integer, state.value_or(-1), {}}; }

  // Indexing needs the End token that Tokenize always appends. Value fails on End before
  // advancing, and the other branches advance only past tokens they matched, so pos_ never passes
  // End.
  const Token& Peek() const { return tokens_[pos_]; }

  bool Fail(std::u16string_view message) {
    // Only the first failure is kept, so the innermost error wins over the callers that return
    // false after it. The position is 1-based from the start of the current token.
    if (error_.empty())
      error_ = std::u16string(message) + u" at position " +
               common::ToDecimal(static_cast<std::int64_t>(tokens_[pos_].position + 1));
    return false;
  }

  ConditionOutcome Failure() const { return {ConditionResult::Error, error_}; }

  const std::vector<Token>& tokens_;
  const ConditionContext& context_;
  std::size_t pos_ = 0;
  std::u16string error_;
};

}  // namespace

ConditionOutcome EvaluateCondition(std::u16string_view text, const ConditionContext& context) {
  std::vector<Token> tokens;
  std::u16string error;
  if (!condition::Tokenize(text, tokens, error)) return {ConditionResult::Error, error};
  // Tokenize always appends End, so a single token means the text held only blanks or nothing at
  // all.
  if (tokens.size() == 1) return {ConditionResult::True, {}};  // blank: always true
  return Parser(tokens, context).Run();
}

}  // namespace winhost::engine
