#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "engine/TDemeCollection.h"
#include "tests/support/sfsTestModel.h"

// The names of the computed kinds, then values with 5 decimals (minus infinity as such), the
// stream's own format untouched.
TEST(TDemeCollection_dormantLikelihoods, ColumnNamesAndValues) {
  TSimSwitches both;
  both.compMAF = true;
  both.compDAF = true;
  TDemeCollection coll;
  coll.switches = &both;
  std::ostringstream columns;
  coll.writeLhoodToFile(columns, true, 0.0);
  coll.writeLhoodToFile(columns, false, -1234.5);
  columns << " " << 0.25;
  coll.writeLhoodToFile(columns, false, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(columns.str(), "\tMAFLHood\tDAFLHood\t-1234.50000 0.25\t-inf");
  TSimSwitches derived;
  derived.compDAF = true;
  coll.switches = &derived;
  std::ostringstream derivedOnly;
  coll.writeLhoodToFile(derivedOnly, true, 0.0);
  EXPECT_EQ(derivedOnly.str(), "\tDAFLHood");
}
