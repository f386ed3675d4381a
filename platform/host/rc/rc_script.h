// What a resource script declares: data resources (from a file or inline)
// and string-table entries, each with its language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rc_lexer.h"

namespace winhost_rc {

struct DataResource {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::uint16_t language = 0;
  std::string file;                ///< the file as written; empty for inline data
  std::size_t skip_bytes = 0;      ///< leading bytes of the file that are not stored
  std::vector<unsigned char> bytes;  ///< inline data
  int line = 0;
};

struct StringEntry {
  std::uint16_t id = 0;
  std::uint16_t language = 0;
  std::u16string text;
  int line = 0;
};

struct Script {
  std::vector<DataResource> data;
  std::vector<StringEntry> strings;
};

/// Reads the statements of a tokenized script; nullopt with `error` set
/// ("line N: ...") for anything outside the supported subset.
std::optional<Script> ParseScript(const std::vector<Token>& tokens, std::string& error);

/// The string blocks of the script's string tables: one RT_STRING resource
/// per language and block of 16 ids, as UTF-16 length-prefixed strings.
struct StringBlock {
  std::uint16_t block_id = 0;
  std::uint16_t language = 0;
  std::vector<char16_t> units;
};
std::vector<StringBlock> BuildStringBlocks(const std::vector<StringEntry>& strings);

}  // namespace winhost_rc
