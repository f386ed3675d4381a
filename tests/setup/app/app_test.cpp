// The application object: the factory makes the product's run, and
// InitInstance leaves neither a run nor a current-run pointer behind.
#include <gtest/gtest.h>

#include "common/handle.h"
#include "setup/setup_app.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/setup_test_support.h"
#include "win/kernel.h"

namespace {

TEST(SetupApp, FactoryMakesTheProductsRun) {
  std::unique_ptr<setup::CSetupRun> run(setup::CreateSetupRun());
  ASSERT_NE(run, nullptr);
  EXPECT_NE(dynamic_cast<setup::CTessalySetupRun*>(run.get()), nullptr);
  // Nothing is configured before Initialize.
  EXPECT_TRUE(run->ProductName.empty());
  EXPECT_TRUE(run->Title.empty());
  EXPECT_EQ(run->Flags, 0u);
}

TEST(SetupApp, InitInstanceEndsWithoutMessageLoopAndReleasesTheRun) {
  setup_test::ScratchMachine machine;
  // With the setup lock held the run stops after Initialize, whatever this
  // program's own command line holds, so no stage runs here.
  const common::MutexHandle lock(
      win::CreateMutexW(nullptr, win::TRUE, u"Global\\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}"));
  ASSERT_TRUE(lock.IsValid());
  setup::CSetupApp app;
  EXPECT_EQ(setup_test::Narrow(app.Name()), "Setup");
  setup::SetupRunHolder.reset(new setup::CTessalySetupRun);  // replaced and deleted by InitInstance
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(setup::SetupRunHolder, nullptr);
  EXPECT_EQ(setup::CurrentSetupRun, nullptr);
  EXPECT_EQ(setup::RunApplication(app), 0);
  EXPECT_EQ(setup::SetupRunHolder, nullptr);
  const auto boxes = machine.Boxes();
  // One box from each of the two runs: the lock's error, or the usage box
  // when this program was started with arguments of its own.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) EXPECT_EQ(box.caption, "Setup Tessaly 2.0");
}

// An application whose initialisation throws still ends with exit code 0.
class ThrowingApp : public setup::CApplication {
 public:
  ThrowingApp() : CApplication(u"Thrower") {}
  bool InitInstance() override { throw std::bad_alloc(); }
};

TEST(SetupApp, RunApplicationSwallowsFailures) {
  ThrowingApp app;
  EXPECT_EQ(setup::RunApplication(app), 0);
}

}  // namespace
