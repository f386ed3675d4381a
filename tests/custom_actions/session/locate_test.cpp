// _Locate@4 in a real session against a web server on 127.0.0.1.
#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using LocateTest = SessionTest;

// The third field is left empty. The log lines expect "Tessaly 2.0" where "[ProductName]" stands.
std::string LocateData(const std::string& location, const std::string& result_field) {
  return "[ProductName];" + location + ";;" + result_field;
}

// "@@NAME" stores the located file's name, "@NAME" stores the location itself, and a field without
// "@" stores nothing. The call returns 0 in every case.
TEST_F(LocateTest, FoundFileStoresTheLocationOrItsNameAsTheResultFieldSays) {
  Serve("Tessaly20.msi", 4096);
  // The name stored for "a%20b.msi" is decoded and quoted ("\"a b.msi\""), while the stored
  // location keeps the escape.
  Serve("a%20b.msi", 10);  // the test server does not decode paths
  const struct {
    std::string file;
    std::string result_field;
    std::string property;
    std::string value;  ///< empty: the property stays unset
  } cases[] = {
      {"Tessaly20.msi", "@@DOWNLOADFILE", "DOWNLOADFILE", "Tessaly20.msi"},
      {"Tessaly20.msi", "@LOCATION", "LOCATION", UrlOf("Tessaly20.msi")},
      {"Tessaly20.msi", "DOWNLOADFILE", "DOWNLOADFILE", ""},
      {"a%20b.msi", "@@DOWNLOADFILE", "DOWNLOADFILE", "\"a b.msi\""},
      {"a%20b.msi", "@LOCATION", "LOCATION", UrlOf("a%20b.msi")},
  };
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{"_Locate@4", LocateData(UrlOf(c.file), c.result_field)}}));
    const InstallResult run = Run(package);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0") << c.file;
    if (c.value.empty())
      EXPECT_FALSE(run.HasProperty(c.property)) << c.result_field;
    else
      EXPECT_EQ(run.properties.at(c.property), c.value) << c.file << " " << c.result_field;
    // Exactly one "Found" line and one "Locating" line are expected per run.
    EXPECT_EQ(run.LinesWith("Found Tessaly 2.0 at " + UrlOf(c.file)).size(), 1u) << run.log;
    EXPECT_EQ(run.LinesWith("Locating Tessaly 2.0 at " + UrlOf(c.file)).size(), 1u) << run.log;
    EXPECT_FALSE(run.LinesWith("Locating Tessaly 2.0").empty());
  }
}

// A 404 makes Locate return 5 or 6, which are the low bits of 0x800C0005 or 0x800C0006, the
// server-not-found and file-not-found codes.
TEST_F(LocateTest, MissingFileReturnsTheLowBitsOfTheFailureAndRemovesTheResult) {
  test_support::Behaviour refused;
  refused.status = 404;
  server.SetBehaviour("/files/gone.msi", refused);
  Package package;
  package.properties["DOWNLOADFILE"] = "stale.msi";
  package.steps.push_back(CallExports({{"_Locate@4", LocateData(UrlOf("gone.msi"), "@@DOWNLOADFILE")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string code = run.properties.at("EXPORT_RESULTS");
  EXPECT_TRUE(code == "5" || code == "6") << code;  // server or file not found
  EXPECT_FALSE(run.HasProperty("DOWNLOADFILE"));
  EXPECT_EQ(run.LinesWith("Did not find Tessaly 2.0 at " + UrlOf("gone.msi")).size(), 1u) << run.log;
}

TEST_F(LocateTest, PendingCancelSkipsTheProbeAndCountsAsFound) {
  // The cancel atom combines the product code, the client process 4242 and "Tessaly 2.0-cancel".
  // Run fixes CLIENTPROCESSID to 4242, so the library names the same atom.
  AddAtom(CancelAtom());
  Package package;
  package.steps.push_back(CallExports({{"_Locate@4", LocateData(UrlOf("never.msi"), "@@DOWNLOADFILE")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0");
  EXPECT_EQ(run.properties.at("DOWNLOADFILE"), "never.msi");
  // With a cancel pending, Locate stores the file name and logs "Found" without sending any
  // request.
  EXPECT_EQ(run.LinesWith("Found Tessaly 2.0 at " + UrlOf("never.msi")).size(), 1u);
  EXPECT_TRUE(run.LinesWith("Locating").empty()) << "no log line and no action start";
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(AtomExists(CancelAtom())) << "Locate reads the request and leaves it";
}

// The download without a target fetches Tessaly20.msi through the internet cache. A later Locate
// of that URL logs "(it's cached)", while other.msi, never fetched, does not.
TEST_F(LocateTest, TheCachedLineOnlyForACachedLocation) {
  Serve("Tessaly20.msi", 2048);
  Serve("other.msi", 2048);
  Package package;
  // The download without a target goes through the internet cache.
  package.steps.push_back(CallExports({
      {"_Download@4", "[ProductName];" + UrlOf("Tessaly20.msi") + ";;@DOWNLOADTARGET;100;100"},
      {"_Locate@4", LocateData(UrlOf("Tessaly20.msi"), "@@FIRST")},
      {"_Locate@4", LocateData(UrlOf("other.msi"), "@@SECOND")},
  }));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The three codes appear in call order, separated by commas.
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0,0,0");
  EXPECT_EQ(run.LinesWith("Locating Tessaly 2.0 at " + UrlOf("Tessaly20.msi") + " (it's cached)").size(), 1u)
      << run.log;
  EXPECT_EQ(run.LinesWith("Locating Tessaly 2.0 at " + UrlOf("other.msi")).size(), 1u);
  EXPECT_TRUE(run.LinesWith(UrlOf("other.msi") + " (it's cached)").empty());
}

// The cases are: no data, no location, no product name, and an empty location with a result field.
// Each gives 87 and no "Locating" line.
TEST_F(LocateTest, MissingDataOrFieldsGiveInvalidParameterAndSendNothing) {
  const struct {
    std::string data;
    std::string code;
  } cases[] = {{"", "87"}, {"[ProductName];", "87"}, {";" + UrlOf("x.msi"), "87"}, {"[ProductName];;;@@X", "87"}};
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{"_Locate@4", c.data}}));
    const InstallResult run = Run(package);
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), c.code) << c.data;
    EXPECT_TRUE(run.LinesWith("Locating").empty()) << c.data;
  }
}

// A location of more than 2100 characters must give a nonzero code, store no result and send no
// request.
TEST_F(LocateTest, OverlongLocationIsRefusedWithoutOverrun) {
  const std::string location = UrlOf(std::string(2100, 'a') + ".msi");
  Package package;
  package.steps.push_back(CallExports({{"_Locate@4", LocateData(location, "@@DOWNLOADFILE")}}));
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.properties.at("EXPORT_RESULTS"), "0");
  EXPECT_FALSE(run.HasProperty("DOWNLOADFILE"));
  EXPECT_TRUE(server.Requests().empty());
}

// Here the package's own custom action names "_Locate@4" instead of going through CallExports, so
// the engine itself must resolve the decorated export name.
TEST_F(LocateTest, TheEngineFindsTheDecoratedExport) {
  Serve("Tessaly20.msi", 100);
  Package package;
  Step locate;
  locate.entry = "_Locate@4";
  locate.data = LocateData(UrlOf("Tessaly20.msi"), "@@DOWNLOADFILE");
  package.steps.push_back(locate);
  const InstallResult run = Run(package);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.properties.at("DOWNLOADFILE"), "Tessaly20.msi");
}

}  // namespace
}  // namespace action_tests
