// UTF-16 text helpers and the UTF-8 boundary.  Holds no OS code.
#include "common/text.h"

namespace common {
namespace {

// Replaces each unpaired surrogate in ToUtf8 and each malformed UTF-8 sequence in FromUtf8.
constexpr char32_t kReplacement = 0xFFFD;

// Picks the encoded length from the code point's range, e.g. U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6)
// then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A code point above the BMP becomes a surrogate pair, e.g. U+1F600 minus 0x10000 is 0xF600,
// giving 0xD83D then 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Length of the UTF-8 sequence led by `lead`, 0 when it cannot lead one.
int SequenceLength(unsigned char lead) {
  // 0xC0 and 0xC1 could only start overlong two-byte forms, 0xF5 and above would exceed U+10FFFF,
  // and continuation bytes 0x80 to 0xBF lead nothing, so all of them return 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate counts only when a low one follows, e.g. D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = U+1F600; the ++i then skips the low half.
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHigh(c) || IsLow(c)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = SequenceLength(lead);
    // A bad lead byte, or a sequence cut off by the end of the text, costs one U+FFFD and one
    // byte, so the next byte is tried as a lead.
    if (length == 0 || i + length > text.size()) {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    if (length == 1) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t cp = lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length, this rejects overlong forms: E0 80 80 decodes to 0, below 0x800, and
    // yields three U+FFFD, because the two continuation bytes then fail as leads.
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += length;
  }
  return out;
}

std::size_t Length(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text, Length(text)) : u""; }

std::size_t CopyTo(char16_t* buffer, std::size_t size, std::u16string_view text) {
  if (!buffer || size == 0) return 0;
  // Leaves room for the terminator; a size of 1 writes only the terminator.
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return n;
}

char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters, except the division sign and y with diaeresis.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Maps 0xC0 to 0xDE onto 0xE0 to 0xFE, skipping the multiplication sign 0xD7.
char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string ToUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = ToUpper(c);
  return out;
}

std::u16string ToLower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = ToLower(c);
  return out;
}

// Characters are compared after ToLower; when one text is a prefix of the other, the shorter sorts
// first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = ToLower(a[i]);
    const char16_t y = ToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string ToDecimal(std::int64_t value) {
  std::u16string digits;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN in range: its magnitude 9223372036854775808
  // fits a uint64_t.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The do-while emits at least one digit, so 0 gives "0".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string Format(std::u16string_view pattern, std::initializer_list<FormatArg> args) {
  std::u16string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    // A '%' as the last character is copied as it is.
    if (c != u'%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    const char16_t spec = pattern[++i];
    if (spec == u'%') {
      out += u'%';
    } else if ((spec == u's' || spec == u'u' || spec == u'd') && next != args.end()) {
      out += next->is_number ? ToDecimal(next->number) : std::u16string(next->text);
      ++next;
    } else {
      out += c;
      out += spec;
    }
  }
  return out;
}

// Empty fields are kept: "a;;b" gives "a", "", "b", a trailing separator adds an empty last field,
// and empty text gives one empty field.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace common
