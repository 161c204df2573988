#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "engine/TDemeCollection.h"
#include "tests/support/sfsTestModel.h"

// The names of the computed kinds, then values with 5 decimals (minus infinity as such), the
// stream's own format untouched.
TEST(TDemeCollection_dormantLikelihoods, ColumnNamesAndValues) {
  SpectrumSwitches keep;
  TSimSwitches::compMAF = true;
  TSimSwitches::compDAF = true;
  std::ostringstream columns;
  TDemeCollection::writeLhoodToFile(columns, true, 0.0);
  TDemeCollection::writeLhoodToFile(columns, false, -1234.5);
  columns << " " << 0.25;
  TDemeCollection::writeLhoodToFile(columns, false, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(columns.str(), "\tMAFLHood\tDAFLHood\t-1234.50000 0.25\t-inf");
  TSimSwitches::compMAF = false;
  std::ostringstream derivedOnly;
  TDemeCollection::writeLhoodToFile(derivedOnly, true, 0.0);
  EXPECT_EQ(derivedOnly.str(), "\tDAFLHood");
}
