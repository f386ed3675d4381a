// The decision of feature and component states as a table: the package's
// rows, what is installed and the requests in; installed:action out
// ("-" for no action).
#include <gtest/gtest.h>

#include "common/text.h"
#include "engine/feature_states.h"

namespace {

using namespace winhost::engine;

// Main (1) with its child Sub (1), Optional (200), Disabled (0).
const std::vector<FeatureRow> kFeatures{
    {u"Main", u"", 1}, {u"Sub", u"Main", 1}, {u"Optional", u"", 200}, {u"Disabled", u"", 0}};

// Never's condition is false; Flip's too, and it is transitive; Shared
// belongs to two features; Orphan to none.
const std::vector<ComponentRow> kComponents{
    {u"Core", true, false, {u"Main"}},      {u"Child", true, false, {u"Sub"}},
    {u"Extra", true, false, {u"Optional"}}, {u"Never", false, false, {u"Main"}},
    {u"Flip", false, true, {u"Main"}},      {u"Shared", true, false, {u"Main", u"Optional"}},
    {u"Orphan", true, false, {}}};

// A state equal to the default ItemState is skipped. Each other item is written as
// name=installed:action, with "-" when the action is unknown. The expected strings are in
// alphabetical order, which relies on the order ItemStates iterates in.
std::string Render(const ItemStates& states) {
  std::string text;
  for (const auto& [name, state] : states) {
    if (state == ItemState{}) continue;  // absent, no action: left out
    const std::string action = state.action == kStateUnknown ? "-" : std::to_string(state.action);
    text += (text.empty() ? "" : " ") + common::ToUtf8(name) + "=" + std::to_string(state.installed) + ":" + action;
  }
  return text;
}

// The arguments are INSTALLLEVEL, ADDLOCAL, REMOVE and REINSTALL. They must stay in the order of
// the FeatureRequests fields, because the return uses aggregate initialization.
FeatureRequests Ask(int level, std::u16string add_local = {}, std::u16string remove = {},
                    std::u16string reinstall = {}) {
  return {level, std::move(add_local), std::move(remove), std::move(reinstall)};
}

InstalledProduct Fresh() { return {}; }
// The first two flags are always true. The third is true only when component records exist, so
// Recorded(features, {}) models features that were recorded without their components.
InstalledProduct Recorded(std::set<std::u16string, std::less<>> features,
                          std::set<std::u16string, std::less<>> components) {
  const bool listed = !components.empty();
  return {true, true, listed, std::move(features), std::move(components)};
}
// This is a registered product with neither feature nor component records. The decision falls back
// to the default features.
InstalledProduct RegisteredWithoutRecords() { return {true, false, false, {}, {}}; }

// Main and Sub are installed with their components. Never is not among them.
const InstalledProduct kMainInstalled = Recorded({u"Main", u"Sub"}, {u"Core", u"Child", u"Shared"});

struct Case {
  const char* what;
  InstalledProduct installed;
  FeatureRequests requests;
  std::string features;    // those not absent without action, by name
  std::string components;
  // This defaults to false, so only the removal rows set it.
  bool removes_everything = false;
};

// Take "fresh" with Ask(1): Main and Sub have level 1, which is at most 1, so they go from absent
// to local (2:3). Optional (200) stays out, Disabled (0) stays out, Never stays out because its
// condition is false, and Orphan stays out because it belongs to no feature. In the ADDLOCAL row
// on an installed product, Shared shows 3:3 because it also belongs to the added Optional feature.
TEST(FeatureStates, DecisionTable) {
  const Case cases[] = {
      {"fresh: levels up to INSTALLLEVEL, the false condition stays out", Fresh(), Ask(1),
       "Main=2:3 Sub=2:3", "Child=2:3 Core=2:3 Shared=2:3"},
      {"fresh with a higher INSTALLLEVEL", Fresh(), Ask(200),
       "Main=2:3 Optional=2:3 Sub=2:3", "Child=2:3 Core=2:3 Extra=2:3 Shared=2:3"},
      {"ADDLOCAL of a child brings its parent, nothing else", Fresh(), Ask(300, u"Sub"),
       "Main=2:3 Sub=2:3", "Child=2:3 Core=2:3 Shared=2:3"},
      {"ADDLOCAL replaces the level's choice", Fresh(), Ask(1, u"Optional"),
       "Optional=2:3", "Extra=2:3 Shared=2:3"},
      {"ADDLOCAL=ALL leaves the disabled feature out", Fresh(), Ask(1, u" all "),
       "Main=2:3 Optional=2:3 Sub=2:3", "Child=2:3 Core=2:3 Extra=2:3 Shared=2:3"},
      {"a disabled feature named by ADDLOCAL stays out", Fresh(), Ask(1, u"Disabled"), "", ""},
      {"REINSTALL of a product not installed installs as usual", Fresh(), Ask(1, u"", u"", u"ALL"),
       "Main=2:3 Sub=2:3", "Child=2:3 Core=2:3 Shared=2:3"},
      {"REMOVE=ALL of a product not installed does nothing", Fresh(), Ask(1, u"", u"ALL"), "", ""},
      {"installed, nothing asked: nothing changes", kMainInstalled, Ask(1),
       "Main=3:- Sub=3:-", "Child=3:- Core=3:- Shared=3:-"},
      {"REMOVE of a child", kMainInstalled, Ask(1, u"", u"Sub"),
       "Main=3:- Sub=3:2", "Child=3:2 Core=3:- Shared=3:-"},
      {"REMOVE of a parent takes its child: nothing is left", kMainInstalled, Ask(1, u"", u"Main"),
       "Main=3:2 Sub=3:2", "Child=3:2 Core=3:2 Shared=3:2", true},
      {"a component another installed feature keeps stays",
       Recorded({u"Main", u"Sub", u"Optional"}, {u"Core", u"Child", u"Shared", u"Extra"}), Ask(1, u"", u"Main"),
       "Main=3:2 Optional=3:- Sub=3:2", "Child=3:2 Core=3:2 Extra=3:- Shared=3:-"},
      {"ADDLOCAL on an installed product adds, and keeps the rest", kMainInstalled, Ask(1, u"Optional"),
       "Main=3:- Optional=2:3 Sub=3:-", "Child=3:- Core=3:- Extra=2:3 Shared=3:3"},
      {"REINSTALL of one feature", kMainInstalled, Ask(1, u"", u"", u"Sub"),
       "Main=3:- Sub=3:3", "Child=3:3 Core=3:- Shared=3:-"},
      {"REINSTALL=ALL reinstalls what is installed only", kMainInstalled, Ask(1, u"", u"", u"ALL"),
       "Main=3:3 Sub=3:3", "Child=3:3 Core=3:3 Shared=3:3"},
      {"REMOVE=ALL", kMainInstalled, Ask(1, u"", u"ALL"),
       "Main=3:2 Sub=3:2", "Child=3:2 Core=3:2 Shared=3:2", true},
      {"a registration without records: the default features count as installed", RegisteredWithoutRecords(),
       Ask(1, u"", u"ALL"), "Main=3:2 Sub=3:2", "Child=3:2 Core=3:2 Shared=3:2", true},
      {"features recorded without components: those of the installed features count as installed",
       Recorded({u"Main", u"Sub"}, {}), Ask(1, u"", u"Sub"), "Main=3:- Sub=3:2", "Child=3:2 Core=3:- Shared=3:-"},
      {"a false condition leaves an installed component unless it is transitive",
       Recorded({u"Main", u"Sub"}, {u"Core", u"Child", u"Never", u"Flip", u"Shared"}), Ask(1),
       "Main=3:- Sub=3:-", "Child=3:- Core=3:- Flip=3:2 Never=3:- Shared=3:-"},
      {"a recorded component of no feature goes", Recorded({u"Main", u"Sub"}, {u"Core", u"Orphan"}), Ask(1),
       "Main=3:- Sub=3:-", "Child=2:3 Core=3:- Orphan=3:2 Shared=2:3"},
  };
  // Every row must decide with an empty error. SCOPED_TRACE names the row that fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StateDecision decision = DecideFeatureStates(kFeatures, kComponents, c.installed, c.requests);
    EXPECT_EQ(decision.error, u"");
    EXPECT_EQ(Render(decision.features), c.features);
    EXPECT_EQ(Render(decision.components), c.components);
    EXPECT_EQ(decision.removes_everything, c.removes_everything);
  }
}

TEST(FeatureStates, AFeatureThePackageLacksIsAnError) {
  // An unknown name must be reported by name, in quotes, whether it sits in an ADDLOCAL list
  // beside a valid name or is given to REMOVE alone.
  for (const FeatureRequests& requests : {Ask(1, u"Main,Nope"), Ask(1, u"", u"Nope")}) {
    const StateDecision decision = DecideFeatureStates(kFeatures, kComponents, kMainInstalled, requests);
    EXPECT_NE(decision.error.find(u"'Nope'"), std::u16string::npos) << common::ToUtf8(decision.error);
  }
}

// A and B are each other's parent, and C is its own parent. The decision must still finish and
// install all three at level 1.
TEST(FeatureStates, ALoopOfParentsEnds) {
  const std::vector<FeatureRow> loop{{u"A", u"B", 1}, {u"B", u"A", 1}, {u"C", u"C", 1}};
  const StateDecision decision = DecideFeatureStates(loop, {}, Fresh(), Ask(1));
  EXPECT_EQ(Render(decision.features), "A=2:3 B=2:3 C=2:3");
}

}  // namespace
