#include "dormant/TF4GTDistr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// The observed distribution: limits, pairs and proportions give the classes and failing pairs;
// a missing or uneven line is refused.
TEST(TF4GTDistr, ObservedDistributionIsReadAndCheckedLineByLine) {
  TF4GTDistr d;
  std::istringstream good("observed 4GT failures\n100 1000.5 5000\n10 20 7\n0.5 0.25 1\n");
  ASSERT_EQ(d.readObsFGTDistr(good), 1);
  ASSERT_EQ(d.numClasses, 3);
  EXPECT_EQ(d.largestDistance, 5000);
  EXPECT_EQ(d.limits[1], 1000.5);
  EXPECT_EQ(d.numPairs[2], 7);
  EXPECT_EQ(d.numFailures[0], 5);
  EXPECT_EQ(d.numFailures[1], 5);
  EXPECT_EQ(d.numFailures[2], 7);
  for (const char* bad : {"title\n100 200\n10 20\n", "title\n100 200\n10 20 30\n0.1 0.2\n",
                          "title\n100 x\n10 20\n0.1 0.2\n", "title\n100 inf\n10 20\n0.1 0.2\n"}) {
    TF4GTDistr e;
    std::istringstream in(bad);
    testing::internal::CaptureStderr();
    EXPECT_EQ(e.readObsFGTDistr(in), 0) << bad;
    testing::internal::GetCapturedStderr();
  }
}
