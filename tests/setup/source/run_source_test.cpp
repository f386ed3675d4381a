// The run hands its keep-download choice to the package's source operations:
// the downloaded file is moved under the package name, or copied when the
// user chose the download folder.
#include <gtest/gtest.h>

#include "package/msi_package.h"
#include "setup/tessaly_setup_run.h"
#include "tests/setup/support/setup_test_support.h"

namespace {

using setup_test::Narrow;
using setup_test::Wide;

TEST(RunSource, DownloadIsMovedOrKeptAsTheUserChose) {
  const struct {
    std::uint32_t flags;
    bool download_stays;
  } cases[] = {
      {0, false},
      {setup::SETUP_ADMIN_INSTALL, false},
      {setup::SETUP_KEEP_DOWNLOAD, true},
      {setup::SETUP_KEEP_DOWNLOAD | setup::SETUP_ADMIN_INSTALL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    setup_test::ScratchMachine machine;
    test_support::TempDir downloads;
    const std::string fetched = downloads / "fetched.msi";
    const std::string placed = downloads / "Tessaly20.msi";
    test_support::WriteFile(fetched, "package bytes");

    setup::CTessalySetupRun run;
    run.ConfigureProduct();
    run.Flags = c.flags;
    CMsiPackage package;
    EXPECT_EQ(run.PrepareSource(package, run.PackageFileName, Wide(fetched)), 0);
    EXPECT_EQ(Narrow(package.PackagePath), placed);
    EXPECT_EQ(test_support::ReadFile(placed), "package bytes");
    EXPECT_EQ(test_support::FileExists(fetched), c.download_stays);

    // The product is not installed: nothing to cache, the file stays put.
    EXPECT_EQ(run.CacheSource(package, run.PackageFileName), 0);
    EXPECT_TRUE(test_support::FileExists(placed));
  }
}

}  // namespace
