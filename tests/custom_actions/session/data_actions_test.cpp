// The path and property actions in a real session: data in a property named
// after the action, fields separated by "|".
#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using DataActionsTest = SessionTest;

// One table row: the export and its "|"-separated data, the Property rows set beforehand, the
// expected result code, the property to inspect afterwards and its expected value.
struct Case {
  std::string entry;
  std::string data;
  std::map<std::string, std::string> before;  ///< Property table rows
  std::string code;
  std::string property;
  std::string value;  ///< empty: unset after the call
};

// Builds a package with the row's properties and one export call, runs it, and checks the result
// code. Then, unless `property` is empty, it checks that property's value or that the property is
// unset.
void Check(DataActionsTest& test, const Case& c) {
  Package package;
  package.properties = c.before;
  package.steps.push_back(CallExports({{c.entry, c.data}}));
  const InstallResult run = test.Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string where = c.entry + " with " + c.data;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << where;
  if (c.property.empty()) return;
  // The text streamed after EXPECT_FALSE is evaluated only on failure, when the property exists,
  // so at() always finds it.
  if (c.value.empty())
    EXPECT_FALSE(run.HasProperty(c.property)) << where << " left " << run.properties.at(c.property);
  else
    EXPECT_EQ(run.properties.count(c.property) ? run.properties.at(c.property) : "(unset)", c.value) << where;
}

TEST_F(DataActionsTest, MakeParentPath) {
  const Case cases[] = {
      {"_MakeParentPath@4", R"(C:\A\B\|PARENT)", {}, "0", "PARENT", R"(C:\A\)"},
      {"_MakeParentPath@4", R"(C:\Program Files\App\|PARENT)", {}, "0", "PARENT", R"(C:\Program Files\)"},
      {"_MakeParentPath@4", R"(C:\Program Files\App\setup.exe|PARENT)", {}, "0", "PARENT", R"(C:\Program Files\App\)"},
      {"_MakeParentPath@4", R"(C:\Folder|PARENT)", {}, "0", "PARENT", R"(C:\)"},
      {"_MakeParentPath@4", R"(C:\|PARENT)", {}, "0", "PARENT", R"(C:\)"},
      {"_MakeParentPath@4", R"(\\server\share\folder\|PARENT)", {}, "0", "PARENT", R"(\\server\share\)"},
      {"_MakeParentPath@4", "/srv/app/bin|PARENT", {}, "0", "PARENT", "/srv/app/"},
      {"_MakeParentPath@4", "name|PARENT", {{"PARENT", "old"}}, "0", "PARENT", ""},
      {"_MakeParentPath@4", R"(INSTALLDIR|)", {{"INSTALLDIR", R"(C:\A\B\)"}}, "0", "INSTALLDIR", R"(C:\A\)"},
      {"_MakeParentPath@4", "INSTALLDIR|", {}, "0", "INSTALLDIR", ""},
      {"_MakeParentPath@4", "", {}, "87", "", ""},
      {"_MakeParentPath@4", "|PARENT", {}, "87", "PARENT", ""},
            // Past MAX_PATH the platform adds no backslash.
      {"_MakeParentPath@4", std::string(300, 'x') + R"(\y|PARENT)", {}, "0", "PARENT", std::string(300, 'x')},
  };
  for (const Case& c : cases) Check(*this, c);
}

TEST_F(DataActionsTest, MakeRelativePath) {
  // The data is "FROM|TO|PROPERTY", and the result is relative to FROM's folder: C:\A\B\x.txt to
  // C:\A\C\y.txt gives ..\C\y.txt. Paths on different drives fail with a non-zero code and leave
  // REL as "kept". An empty TO or property field gives 87.
  const Case cases[] = {
      {"_MakeRelativePath@4", R"(C:\A\B\x.txt|C:\A\C\y.txt|REL)", {}, "0", "REL", R"(..\C\y.txt)"},
      {"_MakeRelativePath@4", R"(C:\A\setup.msi|C:\A\Sub\app.dll|REL)", {}, "0", "REL", R"(Sub\app.dll)"},
      {"_MakeRelativePath@4", R"(C:\A\B\|C:\A\B\C\|REL)", {}, "0", "REL", "C"},
      {"_MakeRelativePath@4", R"(C:\A\x.txt|C:\A\y.txt|REL)", {}, "0", "REL", "y.txt"},
      {"_MakeRelativePath@4", R"(C:\A\x|D:\B\y|REL)", {{"REL", "kept"}}, "2147500037", "REL", "kept"},
      {"_MakeRelativePath@4", R"(C:\A\x||REL)", {}, "87", "REL", ""},
      {"_MakeRelativePath@4", R"(C:\A\x|C:\A\y|)", {}, "87", "", ""},
      {"_MakeRelativePath@4", "", {}, "87", "", ""},
  };
  for (const Case& c : cases) Check(*this, c);
}

TEST_F(DataActionsTest, SetPropertyIndirect) {
  // Both fields are formatted by the installer first, so [NAMEPROP] names OTHER. Fields after the
  // value are ignored ("a|b" sets "a"). An empty name or value gives 87 and leaves any old value
  // in place.
  const Case cases[] = {
      {"_SetPropertyIndirect@4", "TARGETPROP|value", {}, "0", "TARGETPROP", "value"},
      {"_SetPropertyIndirect@4", "[NAMEPROP]|[VALUEPROP]", {{"NAMEPROP", "OTHER"}, {"VALUEPROP", "v1"}}, "0", "OTHER",
       "v1"},
      {"_SetPropertyIndirect@4", "TARGETPROP|a|b", {}, "0", "TARGETPROP", "a"},
      {"_SetPropertyIndirect@4", "TARGETPROP|", {{"TARGETPROP", "old"}}, "87", "TARGETPROP", "old"},
      {"_SetPropertyIndirect@4", "|value", {}, "87", "", ""},
      {"_SetPropertyIndirect@4", "", {}, "87", "", ""},
  };
  for (const Case& c : cases) Check(*this, c);
}

}  // namespace
}  // namespace action_tests
