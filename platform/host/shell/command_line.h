// The process command line on the host: argv joined back into one text the
// way the platform's splitter reads it.
#pragma once

#include <string>
#include <vector>

namespace winhost {

/// Words joined with blanks, each quoted when needed so that
/// CommandLineToArgvW gives back exactly these words.  Word 0 (the program)
/// follows the program-name rule: quoted as a whole, no escapes (it cannot
/// hold a double quote, which is dropped).
std::u16string QuoteCommandLine(const std::vector<std::u16string>& words);

}  // namespace winhost
