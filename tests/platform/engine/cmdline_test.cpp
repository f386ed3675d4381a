// The PROPERTY=value list of an installation's command line.
#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/cmdline.h"

namespace {

// line is UTF-8 text converted before parsing. pairs lists the expected names and values in the
// order they appear on the line.
struct Case {
  const char* line;
  bool valid;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// Inside quotes, a doubled quote stands for one, so "Acme ""Widgets""" yields Acme "Widgets". Only
// the first '=' splits a pair, so P=a=b gives the value a=b. A bare word, an empty or digit-led
// name, a switch like /qn, or a quote that is unclosed, followed by text, or inside an unquoted
// value makes the whole line invalid.
const Case kCases[] = {
    {"", true, {}},
    {"   ", true, {}},
    {"A=1", true, {{"A", "1"}}},
    {"  A=1   B=two ", true, {{"A", "1"}, {"B", "two"}}},
    {"name=Value", true, {{"NAME", "Value"}}},  // names in upper case, values as given
    {"P=\"Embedded White Space\"", true, {{"P", "Embedded White Space"}}},
    {"COMPANYNAME=\"Acme \"\"Widgets\"\" and \"\"Gizmos.\"\"\"", true,
     {{"COMPANYNAME", "Acme \"Widgets\" and \"Gizmos.\""}}},
    {"P=\"\"", true, {{"P", ""}}},
    {"REINSTALL=ALL REINSTALLMODE=vamus ACTION=ADMIN", true,
     {{"REINSTALL", "ALL"}, {"REINSTALLMODE", "vamus"}, {"ACTION", "ADMIN"}}},
    {"CABSOURCE=\"http://host/files/\"", true, {{"CABSOURCE", "http://host/files/"}}},
    {"P=a=b", true, {{"P", "a=b"}}},
    {"NOVALUE", false, {}},
    {"=1", false, {}},
    {"P=\"unclosed", false, {}},
    {"P=\"x\"y", false, {}},
    {"P=a\"b", false, {}},
    {"1P=1", false, {}},
    {"/qn", false, {}},
};

TEST(CommandLine, TableOfCases) {
  for (const Case& c : kCases) {
    const auto parsed = winhost::engine::ParseCommandLine(common::FromUtf8(c.line));
    // The test stops at the first row whose validity differs, since the comparisons below would
    // read a result that is not there.
    ASSERT_EQ(parsed.has_value(), c.valid) << "line: " << c.line;
    if (!parsed) continue;
    ASSERT_EQ(parsed->size(), c.pairs.size()) << "line: " << c.line;
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(common::ToUtf8((*parsed)[i].first), c.pairs[i].first) << "line: " << c.line;
      EXPECT_EQ(common::ToUtf8((*parsed)[i].second), c.pairs[i].second) << "line: " << c.line;
    }
  }
}

}  // namespace
