#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/TDemeCollection.h"
#include "stats/TObsAFS.h"
#include "tests/engine/sfsTestModel.h"

namespace {

double lg(double x) { return std::log10(x); }

// One-deme spectrum with the given cells (relative values for an expectation, counts otherwise).
AFS oneDeme(const std::vector<double>& cells) {
  AFS s(false);
  s.createArrays({static_cast<int>(cells.size()) - 1});
  s.popAFS(0) = cells;
  return s;
}

AFS expectedOneDeme(const std::vector<double>& cells) {
  AFS e = oneDeme(cells);
  e.absoluteValues = false;
  e.numSims = 1;
  return e;
}

}  // namespace

// Likelihood columns of the observed data sets: names in header mode, values fixed with 5
// decimals, the table stream's own format untouched, minus infinity printed as such.
TEST(TDemeCollection_likelihoods, ColumnsOfEveryObservedDataSet) {
  SpectrumSwitches keep;
  AFS::includeMonoSites = false;
  AFS::minValidSFSEntry = 1.0;
  TSimSwitches::compMAF = true;
  TSimSwitches::compDAF = true;
  const bool console = consoleOutput;
  consoleOutput = false;
  TExpectedSFS spectra;
  spectra.MAF = std::make_unique<AFS>(expectedOneDeme({0, 0.75, 0.25}));
  spectra.DAF = std::make_unique<AFS>(expectedOneDeme({0, 1.0, 0}));
  TDemeCollection coll;
  coll.expSFS = &spectra;
  TObsAFS obs;
  obs.MAF = {oneDeme({0, 3, 1}), oneDeme({0, 1, 0})};
  obs.DAF = {oneDeme({0, 0, 2})};

  std::ostringstream header;
  EXPECT_EQ(coll.computeLHoodsFromAFS(header, 1, &obs), 0.0);
  EXPECT_EQ(header.str(), "\tMAFLHood_1\tMAFLHood_2\tDAFLHood_1");

  std::ostringstream values;
  values << 1.5;
  const double last = coll.computeLHoodsFromAFS(values, 0, &obs);
  values << " " << 0.25;
  auto fixed5 = [](double x) {
    std::ostringstream out;
    out << std::fixed;
    out.precision(5);
    out << x;
    return out.str();
  };
  // The derived observation falls on an empty expected cell: 2 x log10(1e-10).
  EXPECT_EQ(values.str(), "1.5\t" + fixed5(3 * lg(0.75) + lg(0.25)) + "\t" + fixed5(lg(0.75)) + "\t-20.00000 0.25");
  EXPECT_DOUBLE_EQ(last, -20.0);

  std::ostringstream names;
  TDemeCollection::writeLhoodToFile(names, true, 0.0);
  TDemeCollection::writeLhoodToFile(names, false, -1234.5);
  TDemeCollection::writeLhoodToFile(names, false, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(names.str(), "\tMAFLHood\tDAFLHood\t-1234.50000\t-inf");
  consoleOutput = console;
}
