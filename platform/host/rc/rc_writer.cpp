// The generated resource source.
#include "rc_writer.h"

#include <cstdio>

namespace winhost_rc {
namespace {

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// A path inside an assembler string: backslashes and quotes escaped.
std::string AssemblerString(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// An assembler line inside a C++ string literal.
std::string AsmLine(const std::string& line) {
  std::string out = "    \"";
  for (char c : line) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\\n\"\n";
}

std::string Bytes(const std::vector<unsigned char>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) out += (i % 16 == 0 ? "\n    " : " ") + Hex(bytes[i]) + ",";
  return out;
}

std::string Units(const std::vector<char16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) out += (i % 12 == 0 ? "\n    " : " ") + Hex(units[i]) + ",";
  return out;
}

const char kPrologue[] = R"(#include <cstddef>
#include <cstdint>

extern "C" {
struct winhost_resource {
  std::uint16_t type;
  std::uint16_t id;
  std::uint16_t language;
  std::uint16_t reserved;
  const void* data;
  std::size_t size;
};
void winhost_register_module_resources(const void* anchor, const winhost_resource* resources, std::size_t count);
void winhost_unregister_module_resources(const void* anchor);
}

namespace {

)";

const char kEpilogue[] = R"(
struct Registration {
  Registration() { winhost_register_module_resources(kResources, kResources, sizeof kResources / sizeof kResources[0]); }
  ~Registration() { winhost_unregister_module_resources(kResources); }
} const registration;

}  // namespace
)";

}  // namespace

std::string GenerateSource(const Script& script, const std::vector<std::string>& files,
                           const std::vector<std::size_t>& sizes, const std::string& symbol_prefix,
                           const std::string& script_name) {
  std::string source = "// Resources of " + script_name + ", compiled by winhost_rc.  Generated: do not edit.\n";
  source += kPrologue;
  std::string table = "const winhost_resource kResources[] = {\n";
  std::string assembly;
  for (std::size_t i = 0; i < script.data.size(); ++i) {
    const DataResource& resource = script.data[i];
    const std::string symbol = symbol_prefix + "_" + std::to_string(i);
    std::string data;
    if (resource.file.empty()) {
      source += "const unsigned char " + symbol + "[] = {" + Bytes(resource.bytes) + "\n    0};\n";
      data = symbol;
    } else {
      assembly += AsmLine(".globl " + symbol) + AsmLine(".hidden " + symbol) + AsmLine(".balign 16") +
                  AsmLine(symbol + ":") + AsmLine(".incbin \"" + AssemblerString(files[i]) + "\", " +
                                                  std::to_string(resource.skip_bytes));
      source += "extern \"C\" const unsigned char " + symbol + "_data[] __asm__(\"" + symbol + "\");\n";
      data = symbol + "_data";
    }
    table += "    {" + std::to_string(resource.type) + ", " + std::to_string(resource.id) + ", " +
             Hex(resource.language) + ", 0, " + data + ", " + std::to_string(sizes[i]) + "},\n";
  }
  const auto blocks = BuildStringBlocks(script.strings);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string symbol = "kStringBlock" + std::to_string(i);
    source += "const char16_t " + symbol + "[] = {" + Units(blocks[i].units) + "\n};\n";
    table += "    {6, " + std::to_string(blocks[i].block_id) + ", " + Hex(blocks[i].language) + ", 0, " + symbol +
             ", sizeof " + symbol + "},\n";
  }
  if (script.data.empty() && blocks.empty()) table += "    {0, 0, 0, 0, nullptr, 0},\n";  // no empty arrays in C++
  if (!assembly.empty())
    source = source + "}  // namespace\n\n__asm__(\n" + AsmLine(".pushsection .rodata.winhost_resources, \"a\"") +
             assembly + AsmLine(".popsection") + ");\n\nnamespace {\n\n";
  return source + "\n" + table + "};\n" + kEpilogue;
}

}  // namespace winhost_rc
