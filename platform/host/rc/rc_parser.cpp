// The statements of the supported resource-script subset: LANGUAGE,
// STRINGTABLE, and "id TYPE file-or-data" resources; VERSIONINFO blocks are
// read and left out (the host has no use for them).
#include <map>
#include <set>

#include "rc_script.h"

namespace winhost_rc {
namespace {

struct NamedValue {
  const char* name;
  std::uint16_t value;
};

// Languages and sublanguages by their usual names, for LANGUAGE statements.
constexpr NamedValue kLanguageNames[] = {
    {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09}, {"LANG_FRENCH", 0x0C}, {"LANG_GERMAN", 0x07},
    {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01}, {"SUBLANG_ENGLISH_US", 0x01},
    {"SUBLANG_ENGLISH_UK", 0x02}, {"SUBLANG_ENGLISH_CAN", 0x04},
};

struct TypeRule {
  const char* name;
  std::uint16_t type;
  std::size_t skip_bytes;  ///< file header the platform does not keep
};
constexpr TypeRule kTypes[] = {
    {"RCDATA", 10, 0}, {"RT_RCDATA", 10, 0}, {"ICON", 14, 0}, {"BITMAP", 2, 14},
    {"HTML", 23, 0},   {"MANIFEST", 24, 0},  {"RT_MANIFEST", 24, 0},
};

const char* const kMemoryOptions[] = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE", "DISCARDABLE", "PURE", "IMPURE", "SHARED", "NONSHARED"};

class Parser {
 public:
  Parser(const std::vector<Token>& tokens, std::string& error) : tokens_(tokens), error_(error) {}
  std::optional<Script> Run();

 private:
  const Token& Peek() const { return tokens_[at_]; }
  // Never moves past the last token, so repeated Take at the end of the list keeps returning that
  // same token and the loops that stop on End can't run off the vector.
  const Token& Take() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
  bool IsWord(const char* word) const { return Peek().kind == TokenKind::Word && Peek().text == word; }
  bool IsPunct(const char* mark) const { return Peek().kind == TokenKind::Punct && Peek().text == mark; }
  // The line comes from the current token, which is why callers step `at_` back before failing on
  // a token they have already taken.
  bool Fail(const std::string& message) {
    error_ = "line " + std::to_string(Peek().line) + ": " + message;
    return false;
  }

  bool Statement();
  bool Language(std::uint16_t& language);
  bool LanguageValue(std::uint16_t& value);
  bool StringTable();
  bool Resource();
  bool ResourceBody(DataResource& resource, std::size_t skip_bytes);
  bool InlineData(DataResource& resource);
  bool SkipHeaderAndBlock();
  bool OpenBlock();
  bool CloseBlock();
  void SkipMemoryOptions();

  const std::vector<Token>& tokens_;
  std::string& error_;
  std::size_t at_ = 0;
  // The language set by the last top-level LANGUAGE statement, given to each later resource. It
  // starts at 0 (neutral).
  std::uint16_t language_ = 0;
  Script script_;
  // (language, id) pairs already seen, so the same string id may appear once per language but not
  // twice in one.
  std::set<std::pair<std::uint16_t, std::uint16_t>> string_ids_;
};

// One Parser parses one script: script_ is moved out on success, and the first false from a
// statement ends the run with error_ already set.
std::optional<Script> Parser::Run() {
  while (Peek().kind != TokenKind::End)
    if (!Statement()) return std::nullopt;
  return std::move(script_);
}

bool Parser::Statement() {
  if (IsWord("LANGUAGE")) return Language(language_);
  if (IsWord("STRINGTABLE")) return StringTable();
  // Only numeric resource ids are supported, so any statement that begins with a number is taken
  // as a resource.
  if (Peek().kind == TokenKind::Number) return Resource();
  return Fail("unsupported statement '" + Peek().text + "' (resource names must be numbers)");
}

bool Parser::LanguageValue(std::uint16_t& value) {
  const Token& token = Take();
  // A number up to 0x3FF or any name from kLanguageNames is accepted in either position, so a
  // SUBLANG name given as the primary language passes too.
  if (token.kind == TokenKind::Number && token.number <= 0x3FF) {
    value = static_cast<std::uint16_t>(token.number);
    return true;
  }
  for (const auto& named : kLanguageNames)
    if (token.kind == TokenKind::Word && token.text == named.name) {
      value = named.value;
      return true;
    }
  // Step back so that Fail reports the line of the rejected token.
  --at_;
  return Fail("unknown language value '" + token.text + "'");
}

bool Parser::Language(std::uint16_t& language) {
  Take();  // LANGUAGE
  std::uint16_t primary = 0, sub = 0;
  if (!LanguageValue(primary)) return false;
  if (!IsPunct(",")) return Fail("LANGUAGE needs a language and a sublanguage");
  Take();
  if (!LanguageValue(sub)) return false;
  // The sublanguage goes above the low 10 bits. LANG_ENGLISH, SUBLANG_ENGLISH_US gives (1 << 10) |
  // 0x09 = 0x409.
  language = static_cast<std::uint16_t>((sub << 10) | primary);
  return true;
}

void Parser::SkipMemoryOptions() {
  // Passes repeat until one skips nothing, so the options may come in any order and any number of
  // times.
  for (bool skipped = true; skipped;) {
    skipped = false;
    for (const char* option : kMemoryOptions)
      if (IsWord(option)) {
        Take();
        skipped = true;
      }
  }
}

bool Parser::OpenBlock() {
  if (IsWord("BEGIN") || IsPunct("{")) {
    Take();
    return true;
  }
  return Fail("expected BEGIN or {");
}

// This only looks at the token. Callers take the closing token themselves once their loop ends.
bool Parser::CloseBlock() { return IsWord("END") || IsPunct("}"); }

bool Parser::StringTable() {
  Take();  // STRINGTABLE
  // A LANGUAGE in the table's header changes only this local copy, so it applies to this table
  // alone and language_ stays as it was.
  std::uint16_t language = language_;
  SkipMemoryOptions();
  while (IsWord("LANGUAGE") || IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
    if (IsWord("LANGUAGE")) {
      if (!Language(language)) return false;
    } else {
      // CHARACTERISTICS and VERSION are dropped together with the single token that follows each.
      Take(), Take();
    }
  }
  if (!OpenBlock()) return false;
  while (!CloseBlock()) {
    if (Peek().kind != TokenKind::Number || Peek().number > 0xFFFF) return Fail("expected a string id");
    StringEntry entry;
    entry.line = Peek().line;
    // entry.line is read before Take, so duplicate errors point at the id's line.
    entry.id = static_cast<std::uint16_t>(Take().number);
    entry.language = language;
    // The comma between id and text is optional.
    if (IsPunct(",")) Take();
    if (Peek().kind != TokenKind::String) return Fail("expected the text of string " + std::to_string(entry.id));
    entry.text = Utf16FromUtf8(UnescapeText(Take().text));
    if (!string_ids_.insert({language, entry.id}).second) {
      // Written directly rather than through Fail, because Peek has already moved past the string
      // and would give the wrong line.
      error_ = "line " + std::to_string(entry.line) + ": string " + std::to_string(entry.id) + " is defined twice";
      return false;
    }
    script_.strings.push_back(std::move(entry));
  }
  // Consumes END or }.
  Take();
  return true;
}

bool Parser::Resource() {
  const Token& name = Take();
  if (name.number > 0xFFFF) return Fail("resource id out of range");
  // A VERSIONINFO block is read past and nothing is added to the script.
  if (IsWord("VERSIONINFO")) return SkipHeaderAndBlock();
  DataResource resource;
  resource.id = static_cast<std::uint16_t>(name.number);
  resource.language = language_;
  resource.line = name.line;
  // A numeric type above 0xFFFF is not taken here, so it falls through to the unsupported-type
  // failure.
  if (Peek().kind == TokenKind::Number && Peek().number <= 0xFFFF) {
    resource.type = static_cast<std::uint16_t>(Take().number);
    return ResourceBody(resource, 0);
  }
  for (const auto& rule : kTypes)
    if (IsWord(rule.name)) {
      Take();
      resource.type = rule.type;
      return ResourceBody(resource, rule.skip_bytes);
    }
  return Fail("unsupported resource type '" + Peek().text + "'");
}

bool Parser::ResourceBody(DataResource& resource, std::size_t skip_bytes) {
  SkipMemoryOptions();
  // A quoted string names a file. Only a file gets skip_bytes, because inline data has no header
  // to drop.
  if (Peek().kind == TokenKind::String) {
    resource.file = UnescapeFileName(Take().text);
    resource.skip_bytes = skip_bytes;
  } else if (!InlineData(resource)) {
    return false;
  }
  script_.data.push_back(std::move(resource));
  return true;
}

// Inline data: strings give their bytes (no terminator), numbers a 16-bit
// little-endian word, or 32 bits with an L suffix.
bool Parser::InlineData(DataResource& resource) {
  if (!OpenBlock()) return false;
  while (!CloseBlock()) {
    const Token& token = Take();
    if (token.kind == TokenKind::String) {
      const std::string text = UnescapeText(token.text);
      resource.bytes.insert(resource.bytes.end(), text.begin(), text.end());
    } else if (token.kind == TokenKind::Number) {
      // Least significant byte first. 0x1234 gives 0x34 0x12, and 5L gives 05 00 00 00.
      for (int i = 0; i < (token.long_number ? 4 : 2); ++i)
        resource.bytes.push_back(static_cast<unsigned char>(token.number >> (8 * i)));
    } else if (!(token.kind == TokenKind::Punct && token.text == ",")) {
      // Step back to the offending token so the error line refers to it.
      --at_;
      return Fail(token.kind == TokenKind::End ? "data block is not closed" : "unexpected '" + token.text + "' in data");
    }
  }
  Take();
  return true;
}

bool Parser::SkipHeaderAndBlock() {
  Take();  // VERSIONINFO
  // Everything between VERSIONINFO and the first opener, such as its fixed fields, is skipped
  // unread.
  while (!IsWord("BEGIN") && !IsPunct("{")) {
    if (Peek().kind == TokenKind::End) return Fail("VERSIONINFO has no block");
    Take();
  }
  // Nested blocks are matched by counting. BEGIN BEGIN END END reaches depth 2, then 0, and the
  // loop stops after the last END.
  int depth = 0;
  do {
    if (Peek().kind == TokenKind::End) return Fail("block is not closed");
    if (IsWord("BEGIN") || IsPunct("{")) ++depth;
    if (IsWord("END") || IsPunct("}")) --depth;
    Take();
  } while (depth > 0);
  return true;
}

}  // namespace

std::optional<Script> ParseScript(const std::vector<Token>& tokens, std::string& error) {
  return Parser(tokens, error).Run();
}

std::vector<StringBlock> BuildStringBlocks(const std::vector<StringEntry>& strings) {
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::map<int, const std::u16string*>> blocks;
  for (const auto& entry : strings)
    blocks[{entry.language, static_cast<std::uint16_t>((entry.id >> 4) + 1)}][entry.id & 15] = &entry.text;
  std::vector<StringBlock> result;
  for (const auto& [key, members] : blocks) {
    StringBlock block{key.second, key.first, {}};
    // Every block has all 16 slots. An unused slot is a single zero length unit, so a block
    // holding only id 35 has 15 zeros plus one length-prefixed text.
    for (int slot = 0; slot < 16; ++slot) {
      const auto it = members.find(slot);
      // Longer texts are cut: the length is a 16-bit count.
      const std::u16string text = it == members.end() ? std::u16string() : it->second->substr(0, 0xFFFF);
      block.units.push_back(static_cast<char16_t>(text.size()));
      block.units.insert(block.units.end(), text.begin(), text.end());
    }
    result.push_back(std::move(block));
  }
  return result;
}

}  // namespace winhost_rc
