// The sequence and state actions in a real session.
#include "tests/custom_actions/session/session_fixture.h"

namespace action_tests {
namespace {

using InstallerActionsTest = SessionTest;

// A sequence table of its own whose one action sets MARKER.
const std::vector<std::string> kExtraSequence = {
    "CREATE TABLE `ExtraSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT "
    "PRIMARY KEY `Action`)",
    "INSERT INTO `ExtraSequence` (`Action`, `Sequence`) VALUES ('SetMarker', 1)",
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetMarker', 51, 'MARKER', 'ran')",
};

// Each case runs _Sequence@4 with data "action;table". The existing table runs its one SetMarker
// row and returns 0. The unknown table returns a nonzero code and leaves MARKER unset.
TEST_F(InstallerActionsTest, SequenceRunsAnotherTable) {
  const struct {
    std::string data;
    bool ran;
    bool succeeds;
  } cases[] = {{"Extra;ExtraSequence", true, true}, {"Extra;NoSuchTable", false, false}};
  for (const auto& c : cases) {
    Package package;
    package.sql = kExtraSequence;
    package.steps.push_back(CallExports({{"_Sequence@4", c.data}}));
    const InstallResult run = Run(package);
    // The install exits 0 even when the export fails, because CallExports returns 0 and only
    // records the export's code in EXPORT_RESULTS.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // With a single call, EXPORT_RESULTS is exactly "0" only when that call returned 0.
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS") == "0", c.succeeds) << c.data;
    EXPECT_EQ(run.HasProperty("MARKER"), c.ran) << c.data;
    // substr(6) drops "Extra;" (six characters), so the line looked for is "Sequencing
    // ExtraSequence" or "Sequencing NoSuchTable". Exactly one such line is expected, whether or
    // not the table exists.
    EXPECT_EQ(run.LinesWith("Sequencing " + c.data.substr(6)).size(), 1u) << "the log line\n" << run.log;
    // Any line starting "Sequencing Extra" counts, so the action start must be logged for the
    // unknown table as well.
    EXPECT_FALSE(run.LinesWith("Sequencing Extra").empty()) << "the action start";
  }
}

// Each data string lacks a field: both, the table, or the action. All three give 87 with no
// "Sequencing" line at all, so the fields are checked before anything is logged or started.
TEST_F(InstallerActionsTest, SequenceNeedsBothFields) {
  for (const std::string data : {"", "Extra;", ";ExtraSequence"}) {
    Package package;
    package.sql = kExtraSequence;
    package.steps.push_back(CallExports({{"_Sequence@4", data}}));
    const InstallResult run = Run(package);
    EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "87") << data;
    EXPECT_FALSE(run.HasProperty("MARKER"));
    EXPECT_TRUE(run.LinesWith("Sequencing").empty()) << data;
  }
}

// The number field is read as a decimal. A leading blank is skipped, reading stops at the first
// non-digit ("3x" gives 3), no digits give 0, and a sign is kept. An empty name or number field
// gives 87 instead.
TEST_F(InstallerActionsTest, StateRequestsPassTheNumberAndLogTheOutcome) {
  const struct {
    std::string entry;
    std::string data;
    std::string logged;  ///< the start of the log line; empty: no line, code 87
  } cases[] = {
      {"_SetFeatureState@4", "Main;3", "SetFeatureState Main to 3 giving "},
      {"_SetFeatureState@4", "Main; 4", "SetFeatureState Main to 4 giving "},
      {"_SetFeatureState@4", "Main;3x", "SetFeatureState Main to 3 giving "},
      {"_SetFeatureState@4", "Main;x", "SetFeatureState Main to 0 giving "},
      {"_SetFeatureState@4", "Main;-1", "SetFeatureState Main to -1 giving "},
      {"_SetFeatureState@4", "Main;", ""},
      {"_SetComponentState@4", "Empty;3", "SetComponentState Empty to 3 giving "},
      {"_SetComponentState@4", ";3", ""},
  };
  for (const auto& c : cases) {
    Package package;
    package.steps.push_back(CallExports({{c.entry, c.data}}));
    const InstallResult run = Run(package);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // An empty expected line marks the cases with a missing field.
    if (c.logged.empty()) {
      EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "87") << c.data;
      EXPECT_TRUE(run.LinesWith(" giving ").empty()) << c.data;
    } else {
      // Only the start of the line is matched, since what follows "giving " is the installer's
      // outcome for the request.
      EXPECT_EQ(run.LinesWith(c.logged).size(), 1u) << c.data << "\n" << run.log;
    }
  }
}

// The request for Main still returns 0. The log line carries "2 action 3" after "giving".
TEST_F(InstallerActionsTest, ALocalRequestOfAnAbsentFeature) {
  Package package;
  package.steps.push_back(CallExports({{"_SetFeatureState@4", "Main;3"}}));
  const InstallResult run = Run(package);
  EXPECT_EQ(run.properties.at("EXPORT_RESULTS"), "0");
  EXPECT_EQ(run.LinesWith("SetFeatureState Main to 3 giving 2 action 3").size(), 1u) << run.log;
}

// Unknown feature and component names both return a nonzero installer code, yet each request is
// still logged once.
TEST_F(InstallerActionsTest, UnknownItemsReturnTheInstallersCodeAndStillLog) {
  Package package;
  package.steps.push_back(CallExports({{"_SetFeatureState@4", "Nope;3"}, {"_SetComponentState@4", "Nope;3"}}));
  const InstallResult run = Run(package);
  const std::string codes = run.properties.at("EXPORT_RESULTS");
  // The two codes arrive as "first,second", so the text is split at the first comma.
  EXPECT_NE(codes.substr(0, codes.find(',')), "0");
  EXPECT_NE(codes.substr(codes.find(',') + 1), "0");
  EXPECT_EQ(run.LinesWith("SetFeatureState Nope to 3 giving").size(), 1u);
  EXPECT_EQ(run.LinesWith("SetComponentState Nope to 3 giving").size(), 1u);
}

}  // namespace
}  // namespace action_tests
