// A download package that is missing from the executable, empty or cut
// short: the run ends in the setup's error box, nothing crashes, and no
// temporary file stays behind.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "setup/setup_util.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/download_stage/download_fixture.h"

namespace {

using download_test::DownloadMachine;

TEST(DamagedDownloadPackage, EndsInTheSetupsErrorBox) {
  SCOPED_TRACE(DAMAGE);
  DownloadMachine machine;
  setup::CTessalySetupRun run;
  run.UseArguments({u"setup", u"/s", setup_test::Wide(machine.FilesUrl())});
  ASSERT_EQ(run.Initialize(), 0);
  const win::HRESULT hr = run.DownloadProduct();
  EXPECT_LT(hr, 0);
  const std::string damage = DAMAGE;
  const std::map<std::string, std::uint32_t> expected = {
      {"missing", 0x80070715u},  // ERROR_RESOURCE_TYPE_NOT_FOUND: the program has no RCDATA at all
      {"empty", 0x80004005u},    // E_FAIL: the system has no code for an empty resource
  };
  if (expected.count(damage)) {
    EXPECT_EQ(static_cast<std::uint32_t>(hr), expected.at(damage));
  }

  const auto boxes = machine.Boxes();
  std::vector<setup_test::TranscriptEntry> shown;
  for (const auto& box : boxes) {
    if (box.kind != "progress") shown.push_back(box);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "messagebox");
  EXPECT_EQ(shown[0].caption, "Setup Tessaly 2.0");
  EXPECT_EQ(shown[0].style, 16);
  EXPECT_EQ(shown[0].text, setup_test::Narrow(setup::GetSystemErrorText(hr)));
  EXPECT_FALSE(shown[0].text.empty());
  EXPECT_EQ(machine.TempEntries(), std::vector<std::string>{});
  EXPECT_EQ(machine.RequestedPaths(), std::vector<std::string>{});
}

}  // namespace
