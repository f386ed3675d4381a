// The message template expander behind FormatMessageW.
#include "text/message_template.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "win/kernel.h"

namespace winhost {
namespace {

// The largest insert number; "%123" reads insert 12 followed by a literal '3'.
constexpr std::size_t kMaxInsert = 99;
// The max-width value that turns the template's own line breaks into blanks but never wraps.
constexpr win::DWORD kNoLineBreaks = 0xFF;

// One "!...!" printf-like format: flags, width, precision, size and type.
struct InsertFormat {
  std::string flags;
  bool width_from_argument = false, precision_from_argument = false;
  // -1 means not given. A precision of 0, written as "." alone, truncates strings to nothing.
  int width = -1, precision = -1;
  // Set by size prefixes: 'l' or 'w' sets wide_size, 'h' sets narrow_size, and "I64" or "ll" sets
  // long_long; "I32" and a bare 'I' are read and ignored.
  bool wide_size = false, narrow_size = false, long_long = false;
  char type = 's';
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads "!fmt!" after an insert number; false when it is not closed.
bool ParseFormat(std::u16string_view spec, InsertFormat& format) {
  std::size_t at = 0;
  const auto peek = [&] { return at < spec.size() ? spec[at] : u'\0'; };
  while (std::u16string_view(u"-+ #0").find(peek()) != std::u16string_view::npos && peek()) format.flags += char(spec[at++]);
  const auto number = [&](bool& from_argument, int& value) {
    if (peek() == u'*') {
      from_argument = true;
      ++at;
      return;
    }
    if (!IsDigit(peek())) return;
    value = 0;
    while (IsDigit(peek())) value = std::min(value * 10 + (spec[at++] - u'0'), 4096);
  };
  number(format.width_from_argument, format.width);
  if (peek() == u'.') {
    ++at;
    // Set before reading digits, so "%1!.s!" means precision 0.
    format.precision = 0;
    number(format.precision_from_argument, format.precision);
  }
  // Size prefixes may repeat and stack, as in "hl"; the loop ends at the first character that is
  // none of them.
  for (bool sized = true; sized;) {
    const std::u16string_view rest = spec.substr(at);
    if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
      format.long_long = true;
      at += rest[0] == u'I' ? 3 : 2;
    } else if (rest.starts_with(u"I32")) {
      at += 3;
    } else if (peek() == u'l' || peek() == u'w') {
      format.wide_size = true;
      ++at;
    } else if (peek() == u'h') {
      format.narrow_size = true;
      ++at;
    } else if (peek() == u'I') {
      ++at;
    } else {
      sized = false;
    }
  }
  // Exactly one ASCII character must remain as the type. "-10.3ls" gives flags "-", width 10,
  // precision 3, wide_size and type 's'. An empty spec fails here too.
  if (at + 1 != spec.size() || spec[at] > 0x7F) return false;
  format.type = static_cast<char>(spec[at]);
  return std::string_view("sSdiuxXocCp").find(format.type) != std::string_view::npos;
}

std::u16string PadToWidth(std::u16string text, const InsertFormat& format) {
  // Precision cuts the text before width pads it. '-' pads on the right; otherwise padding goes on
  // the left.
  if (format.precision >= 0 && text.size() > static_cast<std::size_t>(format.precision)) text.resize(format.precision);
  if (format.width > 0 && text.size() < static_cast<std::size_t>(format.width)) {
    const std::u16string padding(format.width - text.size(), u' ');
    text = format.flags.find('-') != std::string::npos ? text + padding : padding + text;
  }
  return text;
}

std::u16string NarrowText(const char* text) {
  if (!text) return u"(null)";
  const int length = static_cast<int>(std::strlen(text));
  // One unit is reserved per byte, and the bytes are read in the ANSI code page.
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  if (length) win::MultiByteToWideChar(win::CP_ACP, 0, text, length, wide.data(), length);
  return wide;
}

std::u16string FormatNumber(win::DWORD_PTR value, const InsertFormat& format) {
  std::string spec = "%" + format.flags;
  if (format.width >= 0) spec += std::to_string(format.width);
  if (format.precision >= 0) spec += "." + std::to_string(format.precision);
  // 'i' is printed as 'd' and 'p' as upper-case hex. "ll" is always added and the argument widened
  // to match, so one spec serves whether or not I64 was given.
  const char type = format.type == 'i' ? 'd' : format.type == 'p' ? 'X' : format.type;
  spec += "ll";
  spec += type;
  char text[4200];
  if (type == 'd') {
    // Without a 64-bit prefix only the low 32 bits count, sign-extended for 'd' and zero-extended
    // otherwise, so 0xFFFFFFFF prints as -1.
    const long long number = format.long_long ? static_cast<long long>(value) : static_cast<std::int32_t>(value);
    std::snprintf(text, sizeof text, spec.c_str(), number);
  } else {
    const unsigned long long number = format.long_long ? value : static_cast<std::uint32_t>(value);
    std::snprintf(text, sizeof text, spec.c_str(), number);
  }
  return common::FromUtf8(text);
}

std::u16string FormatInsert(win::DWORD_PTR value, const InsertFormat& format) {
  switch (format.type) {
    case 's':
    case 'S': {
      // For 's' the default is wide and 'h' makes it narrow; for 'S' it is the reverse, narrow
      // unless 'l' or 'w' is given.
      const bool narrow = format.type == 'S' ? !format.wide_size : format.narrow_size;
      if (narrow) return PadToWidth(NarrowText(reinterpret_cast<const char*>(value)), format);
      const auto* text = reinterpret_cast<const char16_t*>(value);
      return PadToWidth(text ? std::u16string(text) : std::u16string(u"(null)"), format);
    }
    case 'c':
    case 'C': {
      const bool narrow = format.type == 'C' ? !format.wide_size : format.narrow_size;
      const char byte = static_cast<char>(value);
      std::u16string one = narrow ? NarrowText(std::string(1, byte).c_str()) : std::u16string(1, char16_t(value));
      // Precision is dropped for characters, so only width applies to them.
      InsertFormat unlimited = format;
      unlimited.precision = -1;
      return PadToWidth(one, unlimited);
    }
    default:
      return FormatNumber(value, format);
  }
}

// Walks the template once, appending to out_. Arguments are pulled through arguments_ in the order
// the inserts need them. The first error ends the walk and is returned instead of text.
class Expander {
 public:
  Expander(std::u16string_view source, const TemplateOptions& options, InsertArguments& arguments)
      : source_(source), options_(options), arguments_(arguments) {}
  std::variant<std::u16string, win::DWORD> Run();

 private:
  bool Escape();  // after a '%'; false ends the text (%0)
  win::DWORD Insert();
  void LineBreakInSource();
  win::DWORD_PTR Fetch(std::size_t insert, bool first);

  std::u16string_view source_;
  const TemplateOptions& options_;
  InsertArguments& arguments_;
  std::size_t at_ = 0;
  // The highest argument index read so far, shared by all inserts of one template.
  std::size_t last_fetched_ = 0;
  std::u16string out_;
  win::DWORD error_ = 0;
};

// The first value of an insert is its own argument; '*' widths and
// precisions take the ones after the last argument read so far.
win::DWORD_PTR Expander::Fetch(std::size_t insert, bool first) {
  // "%1!*.*s!" reads its width from argument 1, its precision from 2 and its string from 3; a
  // later "%2" still reads argument 2.
  const std::size_t index = first ? insert : std::max(last_fetched_, insert) + 1;
  last_fetched_ = std::max(last_fetched_, index);
  return arguments_.At(index);
}

void Expander::LineBreakInSource() {
  // A width limit turns the text's own line breaks into blanks; %n stays a break.
  out_ += options_.max_width ? u" " : u"\r\n";
}

win::DWORD Expander::Insert() {
  // start is the first digit; the '%' sits just before it.
  const std::size_t start = at_ - 1;
  std::size_t insert = source_[at_ - 1] - u'0';
  // At most one more digit is taken, and only while the number stays at or below 99.
  if (at_ < source_.size() && IsDigit(source_[at_]) && insert * 10 + (source_[at_] - u'0') <= kMaxInsert)
    insert = insert * 10 + (source_[at_++] - u'0');
  InsertFormat format;
  if (at_ < source_.size() && source_[at_] == u'!') {
    const std::size_t close = source_.find(u'!', at_ + 1);
    // An unclosed '!' or a bad format fails the whole call with ERROR_INVALID_PARAMETER, even when
    // inserts are ignored.
    if (close == std::u16string_view::npos || !ParseFormat(source_.substr(at_ + 1, close - at_ - 1), format))
      return win::ERROR_INVALID_PARAMETER;
    at_ = close + 1;
  }
  if (options_.ignore_inserts) {
    // With inserts ignored, the whole escape, from '%' through the closing '!', is copied
    // unchanged.
    out_ += source_.substr(start - 1, at_ - start + 1);
    return 0;
  }
  if (!arguments_.Present()) return win::ERROR_INVALID_PARAMETER;
  bool first = true;
  if (format.width_from_argument) {
    // Widths and precisions taken from arguments are capped at 4096, like written ones.
    format.width = static_cast<int>(std::min<win::DWORD_PTR>(Fetch(insert, first), 4096));
    first = false;
  }
  if (format.precision_from_argument) {
    format.precision = static_cast<int>(std::min<win::DWORD_PTR>(Fetch(insert, first), 4096));
    first = false;
  }
  out_ += FormatInsert(Fetch(insert, first), format);
  return 0;
}

bool Expander::Escape() {
  // Run has already checked that a character follows the '%'.
  const char16_t c = source_[at_++];
  if (c >= u'1' && c <= u'9') {
    error_ = Insert();
    return error_ == 0;
  }
  switch (c) {
    // %0 ends the output at once, with no line break added.
    case u'0': return false;
    case u'n': out_ += u"\r\n"; return true;
    case u'r': out_ += u'\r'; return true;
    case u't': out_ += u'\t'; return true;
    default: break;
  }
  // "%%", "% ", "%." and "%!" give the character; kept whole without inserts.
  if (options_.ignore_inserts) out_ += u'%';
  out_ += c;
  return true;
}

std::variant<std::u16string, win::DWORD> Expander::Run() {
  while (at_ < source_.size()) {
    const char16_t c = source_[at_++];
    if (c == u'%') {
      // A lone '%' at the very end is an error, not literal text.
      if (at_ == source_.size()) return win::ERROR_INVALID_PARAMETER;
      if (!Escape()) {
        if (error_) return error_;
        break;
      }
    } else if (c == u'\r') {
      // A CR LF pair counts as one line break; a lone CR or a lone LF also gives one.
      if (at_ < source_.size() && source_[at_] == u'\n') ++at_;
      LineBreakInSource();
    } else if (c == u'\n') {
      LineBreakInSource();
    } else {
      out_ += c;
    }
  }
  // Moving out_ away leaves the Expander spent, so Run is called once per Expander.
  return std::move(out_);
}

// Breaks lines longer than `width` at their last blank (or hard when they
// have none); existing CRLFs start new lines.
std::u16string Wrap(const std::u16string& text, std::size_t width) {
  std::u16string out;
  std::size_t line_start = 0;
  for (char16_t c : text) {
    out += c;
    if (c == u'\n') {
      line_start = out.size();
      continue;
    }
    // Counts units since the last line feed; the unit just added is the one that went over.
    if (out.size() - line_start <= width) continue;
    const std::size_t blank = out.rfind(u' ', out.size() - 1);
    // A blank inside the line becomes the break: "aaaa bbbb cccc" at width 10 overflows at the
    // first 'c', and the blank before it turns into CRLF, giving "aaaa bbbb\r\ncccc".
    if (blank != std::u16string::npos && blank > line_start) {
      out.replace(blank, 1, u"\r\n");
      line_start = blank + 2;
    } else {
      // With no blank, the break goes before the unit just added, so "abcdefghijk" at width 10
      // becomes "abcdefghij\r\nk".
      out.insert(out.size() - 1, u"\r\n");
      line_start = out.size() - 1;
    }
  }
  return out;
}

}  // namespace

win::DWORD_PTR InsertArguments::At(std::size_t index) {
  // An argument array is indexed directly, with inserts counted from 1: insert 1 is array_[0].
  if (array_) return array_[index - 1];
  while (list_ && read_.size() < index) read_.push_back(va_arg(*list_, win::DWORD_PTR));
  // Without a list, any index past what was read gives 0.
  return index <= read_.size() ? read_[index - 1] : 0;
}

std::variant<std::u16string, win::DWORD> ExpandTemplate(std::u16string_view source, const TemplateOptions& options,
                                                         InsertArguments& arguments) {
  auto result = Expander(source, options, arguments).Run();
  // Wrapping runs after expansion and only for a real width; 0 and kNoLineBreaks skip it.
  if (auto* text = std::get_if<std::u16string>(&result); text && options.max_width && options.max_width != kNoLineBreaks)
    *text = Wrap(*text, options.max_width);
  return result;
}

}  // namespace winhost
