// The likelihood the maximisation fits: which observed data set, and the largest likelihood any
// model can give it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "run/TSimSettings.h"
#include "stats/TObsAFS.h"
#include "tests/stats/stats_test_util.h"

namespace {

// One deme of 4 sampled gene copies holding the given counts.
AFS oneDeme(const std::vector<double>& counts) {
  AFS a(false);
  a.createArrays({4});
  a.popAFS(0) = counts;
  return a;
}

// The allele kinds a run asks for.
TSimSwitches kinds(bool daf, bool maf) {
  TSimSwitches sw;
  sw.compDAF = daf;
  sw.compMAF = maf;
  return sw;
}

}  // namespace

// The derived-allele data set is fitted whenever -d is given (also with -m), the minor one with
// -m alone; of several data sets the last one. Without a data set of that kind there is none.
TEST(MaxLhood, FittedObservationIsTheLastOfTheFittedKind) {
  TObsAFS obs;
  obs.DAF = {oneDeme({100, 1, 0, 0, 0}), oneDeme({100, 2, 0, 0, 0})};
  obs.MAF = {oneDeme({100, 3, 0, 0, 0})};
  struct Case {
    bool daf, maf;
    double firstCell;  // of the fitted data set; 0: none
  };
  for (const Case& c : {Case{true, true, 2}, Case{true, false, 2}, Case{false, true, 3}}) {
    const AFS* fitted = TSimSettings::fittedObservation(kinds(c.daf, c.maf), obs);
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->popAFS(0)[1], c.firstCell);
  }
  const TSimSwitches minor = kinds(false, true);
  obs.MAF.clear();
  EXPECT_EQ(TSimSettings::fittedObservation(minor, obs), nullptr);
  EXPECT_EQ(TSimSettings().computeMaxObsLhood(minor, obs), 0.0);
}

// The observation scored under its own frequencies: with counts o and total T, the polymorphic
// cells conditioned on polymorphism (o_k / (T - o_0)) and the monomorphic probability o_0 / T;
// empty cells are lumped and add nothing.
TEST(MaxLhood, MaximumObservedLikelihoodByHand) {
  TObsAFS obs;
  obs.DAF = {oneDeme({1000, 8, 2, 0, 0})};
  const double byHand = 8 * std::log10(8.0 / 10) + 2 * std::log10(2.0 / 10) + 1000 * std::log10(1000.0 / 1010) +
                        10 * std::log10(10.0 / 1010);
  EXPECT_NEAR(TSimSettings().computeMaxObsLhood(kinds(true, false), obs), byHand, 1e-9);
}
