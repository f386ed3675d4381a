// The base product configuration from the optional ANSI resources 1001
// (download location) and 1002 (product name).  Each case is its own test
// program, built with the resources named by CONFIGURE_CASE.
#include <gtest/gtest.h>

#include <string_view>

#include "setup/setup_run.h"
#include "tests/setup/support/setup_test_support.h"

namespace {

using setup_test::Narrow;

struct Case {
  std::string_view name;
  std::string product_name;
  std::string download_path;
  std::string package;
};

// Fields start as "before"; a missing or empty resource leaves them so.
const Case kCases[] = {
    {"url", "Tessaly Caf\u00e9 2.0", "http://127.0.0.1:8080/files/", "Tessaly20.msi"},
    {"bare", "before", "", "Tessaly20.msi"},
    {"folder", "before", "http://127.0.0.1:8080/files/", ""},
    {"empty", "before", "before/", "before.msi"},
};

TEST(ConfigureProduct, ReadsTheOptionalResources) {
  const Case* found = nullptr;
  for (const Case& c : kCases)
    if (c.name == CONFIGURE_CASE) found = &c;
  ASSERT_NE(found, nullptr) << CONFIGURE_CASE;

  setup_test::ScratchMachine machine;
  setup::CSetupRun run;
  run.ProductName = u"before";
  run.DownloadPath = u"before/";
  run.PackageFileName = u"before.msi";
  run.ConfigureProduct();
  EXPECT_EQ(Narrow(run.ProductName), found->product_name);
  EXPECT_EQ(Narrow(run.DownloadPath), found->download_path);
  EXPECT_EQ(Narrow(run.PackageFileName), found->package);
}

}  // namespace
