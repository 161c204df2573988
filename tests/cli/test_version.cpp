/*
 * Runs the program in an empty temporary directory with -v and with --version, expecting status 0
 * and the version banner.
 */
#include <gtest/gtest.h>

#include "cli_helpers.h"

using lorvane_test::runLorvane;
using lorvane_test::TempDir;

TEST(Version, DashVPrintsBannerAndExitsZero) {
  TempDir dir;
  for (const char* flag : {"-v", "--version"}) {
    auto r = runLorvane(dir.path(), {flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_NE(r.out.find("lorvane version 1.0.0"), std::string::npos) << flag << ": " << r.out;
  }
}
