// Simulated data sets of recombining chromosomes against closed forms and against the expected
// spectrum of the FREQ driver on the same model.
//
// Recombination changes how the trees of the sites of a chromosome are correlated, not the tree of
// any one site: each site's tree is a coalescent tree of the sample. So with one deme of N gene
// copies, n sampled, mu per site per generation and L sites, theta = 2 N mu L, the expected number
// of segregating sites under infinite sites is still theta a_n (a_n = sum_{i<n} 1/i), and the
// expected number of sites with i derived copies theta / i = theta a_n x (E[L_i] / E[L]), the last
// factor being the relative spectrum the FREQ driver estimates. Every check passes when the
// replicate mean lies within 4 standard errors (of both estimates where two are compared).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/statistical/dataRunSupport.h"

namespace {

class RecombiningDataStatistics : public InTempDir {};

}  // namespace

// Derived-allele spectra of DNA data sets under infinite sites (-I) along recombining
// chromosomes, cell by cell, against theta a_n x the FREQ driver's relative spectrum and theta / i;
// the number of sites against theta a_n. Recombination per adjacent pair r: rho = 2 N r (L - 1)
// is about 20 and 200 per chromosome (about 56 and 565 recombinations: r (L - 1) 2N a_n).
TEST_F(RecombiningDataStatistics, SitesAndSpectrumAreThoseOfTheNonRecombiningCoalescent) {
  TSimSwitches sw = dataSwitches();
  sw.compDAF = true;
  sw.useInfiniteSiteModel = 1;
  sw.outputDnaAsSnp = true;  // -s: DNA data give spectra
  const int n = 10;
  const int chromosomes = 20;
  const int sites = 1000;
  const double mu = 1e-7;
  const double theta = 2.0 * 10000 * mu * sites * chromosomes;  // per data set
  double a = 0.0;
  for (int i = 1; i < n; ++i) a += 1.0 / i;
  const std::vector<std::vector<double>> relative = freqRelativeSpectrum(n);

  struct Case {
    const char* name;
    double r;
    int numSets;
  };
  const Case cases[] = {{"rho20", 1e-6, 400}, {"rho200", 1e-5, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string block = "DNA " + std::to_string(sites) + " " + std::to_string(c.r) + " 1e-7 0.33";
    writeWholeFile(std::string(c.name) + ".par", oneDemePar(n, chromosomes, block));
    DataRun run(std::string(c.name) + ".par", 47, sw);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.simulate(c.numSets), 1);
    // The chromosomes did recombine, at about their rate (a check of the setting: the count of the
    // last data set, expected r (L - 1) 2N a_n per chromosome, within a factor of 2).
    const double expectedRecs = c.r * (sites - 1) * 2.0 * 10000 * a * chromosomes;
    EXPECT_GT(run.settings.demeCollection.store.totRecombEvents, expectedRecs / 2);
    EXPECT_LT(run.settings.demeCollection.store.totRecombEvents, expectedRecs * 2);

    expectSpectrumOfDataSets(std::string(c.name) + "/" + c.name + "_DAFpop0.obs", c.numSets, n, relative, theta, a);
  }
}
