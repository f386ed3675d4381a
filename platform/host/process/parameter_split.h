// Splitting a parameter text into words with the platform's quoting rules.
#pragma once

#include <string>
#include <vector>

namespace winhost {

/// Words of a parameter text: blanks and tabs separate outside quotes;
/// 2n backslashes before a quote give n and the quote toggles; 2n+1 give n
/// and a literal quote; a third quote of a run is a literal quote.
std::vector<std::u16string> SplitParameters(std::u16string_view text);

}  // namespace winhost
