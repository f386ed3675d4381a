// Installations of the feature product: which files each command line
// puts on the drive, and what later ADDLOCAL, REMOVE and REINSTALL change.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "feature_product.h"
#include "registry/keys.h"
#include "registry/products.h"
#include "win/msi.h"

namespace {

namespace registry = winhost::registry;
using Files = std::set<std::string>;

// Each test gets its own machine folder and a package built once into source_; the environment
// variables point every installation at root_.
class FeatureInstallTest : public ::testing::Test {
 protected:
  FeatureInstallTest() { package_ = features_test::BuildFeatureProduct(source_); }

  // Turns off the internal UI before each call and prefixes ALLUSERS=1, so every installation is
  // per-machine; the installer's result code comes back unchanged.
  unsigned Install(const std::string& command_line) {
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    return win::MsiInstallProductW(common::FromUtf8(package_).c_str(),
                                   common::FromUtf8("ALLUSERS=1 " + command_line).c_str());
  }
  // The names of the files now present in the product's install folder under root_.
  Files Installed() const { return features_test::InstalledFiles(features_test::InstallDir(root_.path())); }
  // The registry value of Main's component Reg.
  bool ValuePresent() const {
    registry::Value value;
    // Only presence counts: GetValue answers 0 when the value exists.
    return registry::GetValue(registry::Root::LocalMachine, u"Software\\Tessaly Tests\\Features", u"Reg", &value) == 0;
  }
  // The number of registered products shows whether the product is installed at all.
  std::vector<registry::Product> Products() const {
    std::vector<registry::Product> products;
    EXPECT_EQ(registry::ReadProducts(&products), 0u);
    return products;
  }

  test_support::TempDir root_;
  test_support::TempDir source_;
  // Declared after root_, so root_.path() is valid when this member is initialized.
  test_support::ScopedEnv root_env_{"WINHOST_ROOT", root_.path()};
  test_support::ScopedEnv arch_env_{"WINHOST_ARCH", "amd64"};
  test_support::ScopedEnv ui_env_{"WINHOST_UI", "script"};
  std::string package_;
};

TEST_F(FeatureInstallTest, CommandLineDecidesTheFilesOfAFreshInstallation) {
  struct Case {
    const char* command_line;
    unsigned result;
    Files files;
  } const cases[] = {
      {"", 0, {"a.txt", "d.txt"}},
      {"WANTEXTRA=1", 0, {"a.txt", "b.txt", "d.txt"}},
      {"INSTALLLEVEL=300", 0, {"a.txt", "b.txt", "d.txt", "e.txt"}},
      {"NOMAIN=1 WANTEXTRA=1", 0, {"b.txt"}},  // Main disabled: its child too
      {"ADDLOCAL=Sub WANTEXTRA=1", 0, {"a.txt", "d.txt"}},
      {"ADDLOCAL=Big,Optional", 0, {"b.txt", "e.txt"}},
      {"ADDLOCAL=ALL", 0, {"a.txt", "b.txt", "d.txt", "e.txt"}},
      {"ADDLOCAL=Main REMOVE=Sub", 0, {"a.txt"}},
      {"ADDLOCAL=Nope", 1603, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    // Wiping the machine folder also removes the previous case's registration, so each case starts
    // from nothing.
    std::filesystem::remove_all(root_.path());
    EXPECT_EQ(Install(c.command_line), c.result);
    EXPECT_EQ(Installed(), c.files);
    // A failed installation must leave no registration behind, e.g. "ADDLOCAL=Nope" fails with
    // 1603 and installs no files.
    EXPECT_EQ(Products().size(), c.result == 0 ? 1u : 0u);
  }
}

// The steps build on each other on one machine; each step's expectation holds only after the steps
// before it.
TEST_F(FeatureInstallTest, FeaturesAddedAndRemovedOnTheInstalledProduct) {
  struct Step {
    const char* command_line;
    Files files;
    bool value;  // Main's registry value
    bool registered;
  } const steps[] = {
      {"", {"a.txt", "d.txt"}, true, true},
      {"ADDLOCAL=Optional", {"a.txt", "b.txt", "d.txt"}, true, true},
      {"", {"a.txt", "b.txt", "d.txt"}, true, true},  // nothing asked: nothing changes
      {"REMOVE=Sub", {"a.txt", "b.txt"}, true, true},
      {"REMOVE=Main", {"b.txt"}, false, true},
      {"ADDLOCAL=Sub", {"a.txt", "b.txt", "d.txt"}, true, true},  // with its parent
      {"REMOVE=Main,Optional", {}, false, false},                 // nothing left: the product goes
  };
  // ASSERT ends the test at the first failed step, since the later expectations rest on it.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command_line);
    ASSERT_EQ(Install(step.command_line), 0u);
    EXPECT_EQ(Installed(), step.files);
    EXPECT_EQ(ValuePresent(), step.value);
    EXPECT_EQ(Products().size(), step.registered ? 1u : 0u);
  }
  // Removed as a whole: its cached package went with its registration.
  EXPECT_TRUE(std::filesystem::is_empty(root_.path() + "/drive_c/windows/Installer"));
}

TEST_F(FeatureInstallTest, ReinstallWritesTheNamedFeaturesAgain) {
  struct Case {
    const char* reinstall;
    Files files;  // after a.txt and d.txt were deleted
  } const cases[] = {
      {"REINSTALL=ALL", {"a.txt", "d.txt"}},
      {"REINSTALL=Sub", {"d.txt"}},
      {"REINSTALL=Optional", {}},  // not installed: nothing to write again
  };
  // Each case starts from a fresh default installation, deletes a.txt and d.txt, then reinstalls
  // only what it names.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reinstall);
    std::filesystem::remove_all(root_.path());
    ASSERT_EQ(Install(""), 0u);
    for (const char* name : {"a.txt", "d.txt"})
      std::filesystem::remove(features_test::InstallDir(root_.path()) + "/" + name);
    ASSERT_EQ(Install(c.reinstall), 0u);
    EXPECT_EQ(Installed(), c.files);
  }
}

// What conditions see of the states (the same states the session's feature
// and component functions answer from): the product fails its installation
// when the step's expectation does not hold.
TEST(FeatureStatesInSession, ConditionsSeeTheDecidedStates) {
  // holds is an installer condition: ! and ? read the installed state of a feature or component, &
  // and $ its action state; 2 is absent and 3 is local.
  struct Step {
    const char* name;
    const char* command_line;
    const char* holds;
  } const steps[] = {
      {"fresh", "", "!Main=2 AND &Main=3 AND &Sub=3 AND !Optional=2 AND NOT &Optional=3 AND ?Core=2 AND $Core=3 "
                    "AND NOT $Never=3 AND NOT $Extra=3"},
      {"unchanged", "", "!Main=3 AND NOT &Main=3 AND NOT &Main=2 AND ?Core=3 AND NOT $Core=3 AND NOT $Core=2"},
      {"removesub", "REMOVE=Sub", "!Sub=3 AND &Sub=2 AND ?Child=3 AND $Child=2 AND NOT $Core=2"},
      {"addsub", "ADDLOCAL=Sub", "!Sub=2 AND &Sub=3 AND $Child=3 AND NOT $Core=3"},
      {"reinstall", "REINSTALL=Sub", "!Sub=3 AND &Sub=3 AND $Child=3 AND NOT $Core=3"},
  };
  // Each entry is true only when its step runs and its expectation fails, e.g. STEP="addsub" AND
  // NOT (!Sub=2 AND ...), and the package fails its installation when such a condition is true.
  std::vector<std::string> fail_when;
  for (const Step& step : steps)
    fail_when.push_back(std::string("STEP=\"") + step.name + "\" AND NOT (" + step.holds + ")");
  // This test sets up its own machine and environment rather than using the fixture, since the
  // package needs the step conditions built in.
  test_support::TempDir root, source;
  test_support::ScopedEnv root_env{"WINHOST_ROOT", root.path()}, arch_env{"WINHOST_ARCH", "amd64"},
      ui_env{"WINHOST_UI", "script"};
  const std::string package = features_test::BuildFeatureProduct(source, fail_when);
  // The steps share one machine, so "unchanged" sees the product that "fresh" installed.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    win::MsiSetInternalUI(win::INSTALLUILEVEL_NONE, nullptr);
    // STEP names the running step, so only that step's condition can fail the installation.
    const std::string command_line = std::string("ALLUSERS=1 STEP=") + step.name + " " + step.command_line;
    // On a failure, the expectation that did not hold is printed with the result.
    EXPECT_EQ(win::MsiInstallProductW(common::FromUtf8(package).c_str(), common::FromUtf8(command_line).c_str()), 0u)
        << step.holds;
  }
}

}  // namespace
