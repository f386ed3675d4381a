// Turning formatted text into shown text.
#include "engine/control_text.h"

#include "engine/session.h"

namespace winhost::engine {
namespace {

constexpr std::u16string_view kCutMark = u"...";

bool IsStyleNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

// Length of the switch "{\Name}" or "{&Name}" at `at`, 0 when none is there.
std::size_t SwitchLength(std::u16string_view text, std::size_t at) {
  // The shortest switch is four units: the brace, the backslash or ampersand, one name character
  // and the closing brace.
  if (text.size() < at + 4 || text[at] != u'{' || (text[at + 1] != u'\\' && text[at + 1] != u'&')) return 0;
  std::size_t end = at + 2;
  while (end < text.size() && IsStyleNameCharacter(text[end])) ++end;
  // An empty name or a missing closing brace means there is no switch here. For "{\Bold}" at 0,
  // end stops at 6 and the length is 7.
  if (end == at + 2 || end >= text.size() || text[end] != u'}') return 0;
  return end - at + 1;
}

}  // namespace

std::u16string WithoutStyleSwitches(std::u16string_view text, std::vector<std::u16string>* styles) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = SwitchLength(text, i)) {
      // For "{\Bold}" the length is 7, so the name starts two units in and runs 7 - 3 = 4 units:
      // "Bold".
      if (styles) styles->emplace_back(text.substr(i + 2, length - 3));
      i += length;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::u16string WithoutMnemonicMarks(std::u16string_view text, char16_t* mnemonic) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == u'&') {
      out.push_back(u'&');
      ++i;
      continue;
    }
    // Only the first single ampersand sets the mnemonic, and only if the caller passed it as 0. A
    // trailing ampersand is dropped with no letter.
    if (mnemonic && *mnemonic == 0 && i + 1 < text.size()) *mnemonic = text[i + 1];
  }
  return out;
}

std::u16string CutForDisplay(std::u16string text) {
  if (text.size() <= kMaxShownText) return text;
  std::size_t keep = kMaxShownText - kCutMark.size();
  // With a limit of 4096, keep is 4093. A high surrogate there would be split from its pair, so it
  // is dropped as well, giving 4095 units.
  if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  text += kCutMark;
  return text;
}

ShownText ShowTableText(const Session& session, std::u16string_view text, bool keep_ampersands) {
  ShownText shown;
  // Switches are stripped after formatting, so ones that come from property values go too. This
  // runs before the mnemonic pass, which would otherwise take "{&Style}" as a mark.
  std::u16string plain = WithoutStyleSwitches(session.Format(text), &shown.styles);
  if (!keep_ampersands) plain = WithoutMnemonicMarks(plain, &shown.mnemonic);
  shown.text = CutForDisplay(std::move(plain));
  return shown;
}

std::u16string ShowMessageText(std::u16string_view text) { return CutForDisplay(WithoutStyleSwitches(text)); }

}  // namespace winhost::engine
