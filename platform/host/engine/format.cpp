// Formatted text, read left to right in one pass; brackets and braces nest.
#include "engine/format.h"

#include "common/text.h"
#include "msi/record.h"

namespace winhost::engine {
namespace {

// Nesting deeper than this is left as plain text rather than recursed into.
constexpr int kMaxDepth = 64;

bool AllDigits(std::u16string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Where the bracket or brace opened at `open` closes, counting nested pairs;
// npos when it does not.
std::size_t Matching(std::u16string_view text, std::size_t open, char16_t opener, char16_t closer) {
  int level = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == opener) ++level;
    if (text[i] == closer && --level == 0) return i;
  }
  return std::u16string_view::npos;
}

class Formatter {
 public:
  Formatter(const FormatContext* context, const msi::Record* record, FormatTarget target)
      : context_(context), record_(record), target_(target) {}

  // References met while formatting, nested groups included, so that a
  // {...} group can tell whether any of its references came out empty.
  struct References {
    int count = 0;
    int empty = 0;
  };

  std::u16string Run(std::u16string_view text, int depth, References& refs) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
      const char16_t c = text[i];
      std::size_t next = i;
      if (depth < kMaxDepth && c == u'[' && Bracket(text, i, depth, out, refs, next)) {
        i = next;
      } else if (depth < kMaxDepth && c == u'{' && Brace(text, i, depth, out, refs, next)) {
        i = next;
      } else {
        out.push_back(c);
        ++i;
      }
    }
    return out;
  }

 private:
  // [ ... ]: resolves the inner text first ([[Name]] indirection), then looks
  // the result up by its form.
  bool Bracket(std::u16string_view text, std::size_t open, int depth, std::u16string& out, References& refs,
               std::size_t& next) {
    if (open + 1 < text.size() && text[open + 1] == u'\\') return Escape(text, open, out, next);
    const std::size_t close = Matching(text, open, u'[', u']');
    if (close == std::u16string_view::npos || close == open + 1) return false;
    References inner_refs;
    const std::u16string name = Run(text.substr(open + 1, close - open - 1), depth + 1, inner_refs);
    const std::u16string value = Lookup(name);
    ++refs.count;
    if (value.empty()) ++refs.empty;
    out += value;
    next = close + 1;
    return true;
  }

  // [\x...]: the one character x, even when it is a bracket; whatever
  // follows it up to the closing bracket is dropped.  Unclosed, it is text.
  static bool Escape(std::u16string_view text, std::size_t open, std::u16string& out, std::size_t& next) {
    if (open + 2 >= text.size()) return false;
    const std::size_t close = text.find(u']', open + 3);
    if (close == std::u16string_view::npos) return false;
    out.push_back(text[open + 2]);
    next = close + 1;
    return true;
  }

  std::u16string Lookup(const std::u16string& name) const {
    if (name.empty()) return {};  // [[Name]] whose inner name is empty
    if (name == u"~") return std::u16string(1, u'\0');
    if (AllDigits(name)) return record_ ? record_->Text(static_cast<unsigned>(std::stoul(common::ToUtf8(name)))) : u"";
    if (!context_) return {};
    const std::u16string_view rest = std::u16string_view(name).substr(1);
    switch (name[0]) {
      case u'%': return context_->Environment(rest);
      case u'#':
      case u'!': return context_->FilePath(rest).value_or(u"");
      case u'$': return context_->ComponentFolder(rest).value_or(u"");
      default: return context_->Property(name);
    }
  }

  // { ... }: {{log-only}}, {\Style} or {&Style}, or a group that disappears
  // as a whole when any reference in it, at any depth, is empty.
  bool Brace(std::u16string_view text, std::size_t open, int depth, std::u16string& out, References& refs,
             std::size_t& next) {
    if (open + 1 < text.size() && text[open + 1] == u'{') {
      const std::size_t close = text.find(u"}}", open + 2);
      if (close == std::u16string_view::npos) return false;
      References inner_refs;
      const std::u16string inner = Run(text.substr(open + 2, close - open - 2), depth + 1, inner_refs);
      if (target_ == FormatTarget::Log) out += inner;
      next = close + 2;
      return true;
    }
    const std::size_t close = Matching(text, open, u'{', u'}');
    if (close == std::u16string_view::npos) return false;
    const std::u16string_view inner = text.substr(open + 1, close - open - 1);
    next = close + 1;
    if (!inner.empty() && (inner[0] == u'\\' || inner[0] == u'&')) {
      if (target_ == FormatTarget::Display) out.append(text.substr(open, close - open + 1));
      return true;
    }
    References group;
    const std::u16string formatted = Run(inner, depth + 1, group);
    refs.count += group.count;
    refs.empty += group.empty;
    if (group.count == 0)
      out += u"{" + formatted + u"}";  // no references: the braces stay
    else if (group.empty == 0)
      out += formatted;
    return true;
  }

  const FormatContext* context_;
  const msi::Record* record_;
  FormatTarget target_;
};

}  // namespace

std::u16string FormatText(std::u16string_view text, const FormatContext* context, const msi::Record* record,
                          FormatTarget target) {
  Formatter::References refs;
  return Formatter(context, record, target).Run(text, 0, refs);
}

std::u16string FormatRecord(const msi::Record& record, const FormatContext* context, FormatTarget target) {
  if (!record.IsNull(0)) return FormatText(record.Text(0), context, &record, target);
  std::u16string out;
  for (unsigned i = 1; i <= record.FieldCount(); ++i) {
    out += common::ToDecimal(i) + u": " + record.Text(i) + u" ";
  }
  return out;
}

}  // namespace winhost::engine
