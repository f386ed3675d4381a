// Parameter words for a started program, the way the platform's programs
// split their command lines.
#include "process/parameter_split.h"

namespace winhost {
namespace {

struct Splitter {
  explicit Splitter(std::u16string_view text) : text(text) {}
  std::u16string_view text;
  std::size_t at = 0;
  std::vector<std::u16string> words;
  std::u16string word;
  bool in_word = false;
  bool quoted = false;

  static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

  void EndWord() {
    if (in_word) words.push_back(word);
    word.clear();
    in_word = false;
  }

  // n backslashes: before a quote they pair up, otherwise they are literal.
  void Backslashes() {
    std::size_t count = 0;
    while (at < text.size() && text[at] == u'\\') ++count, ++at;
    in_word = true;
    if (at < text.size() && text[at] == u'"') {
      word.append(count / 2, u'\\');
      if (count % 2 == 1) word.push_back(u'"'), ++at;
    } else {
      word.append(count, u'\\');
    }
  }

  // A run of quotes: each toggles, and every third one of a run is a
  // literal quote.
  void Quotes() {
    int state = quoted ? 1 : 0;
    while (at < text.size() && text[at] == u'"') {
      ++at;
      if (++state == 3) word.push_back(u'"'), state = 0;
    }
    if (state == 2) state = 0;
    quoted = state == 1;
    in_word = true;
  }

  void Run() {
    while (at < text.size()) {
      const char16_t c = text[at];
      if (c == u'\\') {
        Backslashes();
      } else if (c == u'"') {
        Quotes();
      } else if (IsBlank(c) && !quoted) {
        EndWord();
        ++at;
      } else {
        word.push_back(c), in_word = true, ++at;
      }
    }
    EndWord();
  }
};

}  // namespace

std::vector<std::u16string> SplitParameters(std::u16string_view text) {
  Splitter splitter(text);
  splitter.Run();
  return std::move(splitter.words);
}

}  // namespace winhost
