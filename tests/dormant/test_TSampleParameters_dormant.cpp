/*
 * Checks that initial search ranges are taken from the priors of simple parameters, and how
 * parameter values are streamed. A complex parameter is an expression of others and gets its value
 * only through computeComplexParameters.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "estimation/TParameter.h"
#include "estimation/TSampleParameters.h"

TEST(TSampleParametersSearch, InitialRangesArePriorsWithAWidthScaledFromTheRange) {
  // N uniform on [100, 1000], T log-uniform on [10, 10000], and C = N*2.
  TSampleParameters m;
  m.addSimpleParameter(1, "N", 0, 100, 1000);
  m.addSimpleParameter(0, "T", 1, 10, 10000);
  m.addComplexParameter(0, "C", "N*2");
  // The sentinels -1, -2 and -3 show which fields setInitialParameterRanges overwrites.
  for (int i = 0; i < m.getNumParameters(); ++i) {
    m.parameters[i].searchMin = -1;
    m.parameters[i].searchMax = -2;
    m.parameters[i].searchWidth = -3;
  }
  // The width is the prior's range times 0.5, measured in log10 units for the log-uniform prior.
  m.setInitialParameterRanges(0.5);
  EXPECT_EQ(m.parameters[0].searchMin, 100);
  EXPECT_EQ(m.parameters[0].searchMax, 1000);
  EXPECT_DOUBLE_EQ(m.parameters[0].searchWidth, 450);  // (1000 - 100) / 2
  EXPECT_EQ(m.parameters[1].searchMin, 10);
  EXPECT_EQ(m.parameters[1].searchMax, 10000);
  EXPECT_DOUBLE_EQ(m.parameters[1].searchWidth, 1.5);  // (log10 10^4 - log10 10) / 2
  // The complex parameter has no prior: left alone.
  EXPECT_EQ(m.parameters[2].searchMin, -1);
  EXPECT_EQ(m.parameters[2].searchMax, -2);
  EXPECT_EQ(m.parameters[2].searchWidth, -3);
}

TEST(TParameterOutput, StreamedValue) {
  TSampleParameters m;
  m.addSimpleParameter(1, "N", 0, 100, 1000);
  m.addComplexParameter(0, "T", "N/4000");
  m.parameters[0].value = 250;
  // T = N/4000 with N = 250 gives 0.0625, which streams in scientific form with six decimals.
  ASSERT_TRUE(m.computeComplexParameters());
  std::ostringstream values;
  values << m.parameters[0] << " " << m.parameters[1] << " " << 1.5;
  EXPECT_EQ(values.str(), "250 6.250000e-02 1.5");  // the stream's notation is restored
}
